/*
 * Judges a key blob before its import, and the imported key after it. CheckKeyBlob fetches the
 * user's exchange key, derives the one acceptable blob length from its size, checks the header and
 * unwraps a copy of the key to measure it. The checks return a code and report nothing, and their
 * order decides which code a blob with several faults gets.
 */
#include "key_blob_check.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/key_sizes.h"
#include "session_key_import.h"

namespace {

constexpr DWORD kBlobHeaderLength = sizeof(BLOBHEADER) + sizeof(ALG_ID);

bool KeyLengthInBits(HCRYPTKEY key, DWORD& bits) {
  DWORD length = sizeof bits;
  return CryptGetKeyParam(key, KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &length, 0) != FALSE;
}

// Version, reserved bytes, algorithms and length; ERROR_SUCCESS or the first check's code.
DWORD CheckBlobLayout(const BYTE* blob, DWORD length, DWORD expected_length) {
  if (length < kBlobHeaderLength) {
    return NTE_BAD_LEN;
  }
  BLOBHEADER header{};
  ALG_ID wrapping = 0;
  // Copied out and not cast, as a byte pointer promises no alignment for these types.
  std::memcpy(&header, blob, sizeof header);
  std::memcpy(&wrapping, blob + sizeof header, sizeof wrapping);
  if (header.bVersion != CUR_BLOB_VERSION) {
    return NTE_BAD_VER;
  }
  if (header.reserved != 0) {
    return NTE_BAD_DATA;
  }
  if (header.aiKeyAlg != CALG_RC4 || wrapping != CALG_RSA_KEYX) {
    return NTE_BAD_ALGID;
  }
  // The exact length comes last, so a wrong version or algorithm is named even when the length is
  // wrong too.
  return length == expected_length ? ERROR_SUCCESS : static_cast<DWORD>(NTE_BAD_LEN);
}

// The import takes shorter keys, and on Windows makes 128 bits of none; the bytes are cleared.
DWORD CheckWrappedKey(HCRYPTKEY exchange_key, const BYTE* wrapped, DWORD length) {
  std::array<BYTE, kLargestKeyBlob - kBlobHeaderLength> bytes{};
  if (length > bytes.size()) {
    return NTE_BAD_LEN;
  }
  std::copy_n(wrapped, length, bytes.begin());
  DWORD unwrapped_length = length;
  const BOOL unwrapped = CryptDecrypt(exchange_key, 0, TRUE, 0, bytes.data(), &unwrapped_length);
  // Read at once, before another call can change the last error.
  const DWORD code = unwrapped != FALSE ? ERROR_SUCCESS : GetLastError();
  SecureZeroMemory(bytes.data(), bytes.size());
  if (code != ERROR_SUCCESS) {
    return code;
  }
  // The length is in bytes: 16 gives 128 bits and passes, 5 gives 40 and is refused.
  return unwrapped_length * 8 == kRc4KeyBits ? ERROR_SUCCESS : static_cast<DWORD>(NTE_BAD_DATA);
}

}  // namespace

// A private-key blob would make the file's pair the user's (on Windows in place of theirs).
DWORD CheckKeyBlob(HCRYPTPROV provider, const BYTE* blob, DWORD length, HCRYPTKEY& exchange_key) {
  // The length is tested first, since an empty blob has no first byte to read.
  if (length == 0 || blob[0] != SIMPLEBLOB) {
    return NTE_BAD_TYPE;
  }
  DWORD bits = 0;
  if (CryptGetUserKey(provider, AT_KEYEXCHANGE, &exchange_key) == FALSE ||
      !KeyLengthInBits(exchange_key, bits)) {
    return GetLastError();
  }
  // Rounded up to whole bytes: 12 + 128 = 140 for 1024 bits, 12 + 384 = 396 for 3072.
  const DWORD expected_length = kBlobHeaderLength + (bits + 7) / 8;
  if (const DWORD code = CheckBlobLayout(blob, length, expected_length); code != ERROR_SUCCESS) {
    return code;
  }
  return CheckWrappedKey(exchange_key, blob + kBlobHeaderLength, length - kBlobHeaderLength);
}

DWORD CheckImportedKey(HCRYPTKEY key) {
  DWORD bits = 0;
  if (!KeyLengthInBits(key, bits)) {
    return GetLastError();
  }
  return bits == kRc4KeyBits ? ERROR_SUCCESS : static_cast<DWORD>(NTE_BAD_DATA);
}
