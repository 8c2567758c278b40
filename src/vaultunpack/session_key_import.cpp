#include "session_key_import.h"

#include "key_blob_check.h"
#include "steps/routine_steps.h"

namespace {

// Reads exactly length bytes: a source that ends before them fails with
// ERROR_HANDLE_EOF, so that nothing goes on with a header not read in full.
bool ReadWhole(HeldSource& source, BYTE* data, DWORD length, std::u16string_view failure_message) {
  DWORD count = 0;
  if (!CheckStep(ReadSource(source, data, length, &count), failure_message)) {
    return false;
  }
  if (count != length) {
    return FailStep(failure_message, ERROR_HANDLE_EOF);
  }
  return true;
}

// Imports the session key from the blob, judged first, with no wrapping
// key, so that the provider unwraps it with the container's exchange pair.
// Wine's provider refuses that with NTE_BAD_PUBLIC_KEY and wants the
// exchange key's handle; on that code alone the import is made once more
// with the handle that the judgement took. ERROR_SUCCESS, or the code of
// the failing check or import (the second one's when it was made). A key
// imported and then refused stays in key, for the routine's clean-up.
DWORD ImportJudgedKey(HCRYPTPROV provider, const BYTE* blob, DWORD length, HCRYPTKEY& exchange_key,
                      HCRYPTKEY& key) {
  if (const DWORD code = CheckKeyBlob(provider, blob, length, exchange_key);
      code != ERROR_SUCCESS) {
    return code;
  }
  if (CryptImportKey(provider, blob, length, 0, 0, &key) == FALSE) {
    const DWORD first_code = GetLastError();
    if (first_code != static_cast<DWORD>(NTE_BAD_PUBLIC_KEY)) {
      return first_code;
    }
    if (CryptImportKey(provider, blob, length, exchange_key, 0, &key) == FALSE) {
      return GetLastError();
    }
  }
  return CheckImportedKey(key);
}

bool ImportWrappedKey(HCRYPTPROV provider, const BYTE* blob, DWORD length, HCRYPTKEY& key) {
  HCRYPTKEY exchange_key = 0;
  const DWORD code = ImportJudgedKey(provider, blob, length, exchange_key, key);
  if (exchange_key != 0) {
    CryptDestroyKey(exchange_key);
  }
  // "/n" and not a line break: the import's text is kept exactly as it has
  // always been written, since the scripts and tests that match a failed
  // run's report match it so.
  return code == ERROR_SUCCESS || FailStep(u"Error during CryptImportKey!/n", code);
}

}  // namespace

DWORD KeyBlobLengthOf(const std::array<BYTE, 4>& length_bytes) {
  return static_cast<DWORD>(length_bytes[0]) | (static_cast<DWORD>(length_bytes[1]) << 8U) |
         (static_cast<DWORD>(length_bytes[2]) << 16U) |
         (static_cast<DWORD>(length_bytes[3]) << 24U);
}

bool ImportSessionKey(HCRYPTPROV provider, HeldSource& source, HCRYPTKEY& key, BYTE*& key_blob,
                      DWORD& blob_length) {
  std::array<BYTE, kKeyBlobLengthBytes> length_bytes{};
  if (!ReadWhole(source, length_bytes.data(), static_cast<DWORD>(length_bytes.size()),
                 u"Error reading key BLOB length!\n")) {
    return false;
  }
  blob_length = KeyBlobLengthOf(length_bytes);
  if (!KeyBlobLengthPossible(blob_length)) {
    return FailStep(u"Memory allocation error.\n", static_cast<DWORD>(E_OUTOFMEMORY));
  }
  key_blob = AllocateBuffer(blob_length, u"Memory allocation error.\n");
  if (key_blob == nullptr) {
    return false;
  }

  if (!ReadWhole(source, key_blob, blob_length, u"Error reading key BLOB!\n")) {
    return false;
  }
  if (!ImportWrappedKey(provider, key_blob, blob_length, key)) {
    return false;
  }
  ReleaseBuffer(key_blob, blob_length);
  return true;
}
