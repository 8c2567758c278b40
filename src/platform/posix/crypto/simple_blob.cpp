/*
 * Wraps a session key with an RSA pair into a 12-byte header and one modulus-long number, and
 * unwraps it again. libcrypto takes and gives that number most significant byte first while the
 * blob holds it least significant first, so both directions reverse it. UnwrapSessionKey judges
 * the header and the exact length before any RSA work, then decrypts through UnwrapBytes, either
 * directly or by way of the caller's memo.
 */
#include "crypto/simple_blob.h"

#include <openssl/crypto.h>
#include <openssl/rsa.h>

#include <algorithm>

namespace {

constexpr std::uint8_t kSimpleBlobType = 0x01;

void PutLittleEndian32(std::uint8_t* at, std::uint32_t value) {
  for (int n = 0; n < 4; ++n) {
    at[n] = static_cast<std::uint8_t>(value >> (8 * n));
  }
}

// Starts at the highest byte, so each shift makes room for the next lower one: the bytes 00 A4 00
// 00 give 0xA400.
std::uint32_t GetLittleEndian32(const std::uint8_t* at) {
  std::uint32_t value = 0;
  for (int n = 3; n >= 0; --n) {
    value = (value << 8U) | at[n];
  }
  return value;
}

// A context for PKCS #1 v1.5 with the pair, for encrypting or decrypting.
PkeyContextPointer PaddingContext(EVP_PKEY* pair, bool decrypting) {
  PkeyContextPointer context(EVP_PKEY_CTX_new_from_pkey(nullptr, pair, nullptr));
  if (context == nullptr) {
    return nullptr;
  }
  const int initialised =
      decrypting ? EVP_PKEY_decrypt_init(context.get()) : EVP_PKEY_encrypt_init(context.get());
  if (initialised != 1 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
    return nullptr;
  }
  if (decrypting) {
    // A wrong pair must fail, not give a random key, as the library's implicit rejection would.
    EVP_PKEY_CTX_ctrl_str(context.get(), "rsa_pkcs1_implicit_rejection", "0");
  }
  return context;
}

}  // namespace

// The first length check lets the fixed offsets up to byte 11 be read. The exact length comes
// last, so a blob of another type or algorithm is reported as such, not as a bad length. An
// expected_length of 0, from a pair without a size, matches no blob that gets this far.
DWORD CheckSimpleBlobLayout(std::span<const std::uint8_t> blob, std::size_t expected_length) {
  if (blob.size() < kSimpleBlobHeaderLength) {
    return NTE_BAD_LEN;
  }
  if (blob[0] != kSimpleBlobType) {
    return NTE_BAD_TYPE;
  }
  if (blob[1] != CUR_BLOB_VERSION) {
    return NTE_BAD_VER;
  }
  if (blob[2] != 0 || blob[3] != 0) {
    return NTE_BAD_DATA;
  }
  if (GetLittleEndian32(&blob[4]) != CALG_RC4 || GetLittleEndian32(&blob[8]) != CALG_RSA_KEYX) {
    return NTE_BAD_ALGID;
  }
  if (blob.size() != expected_length) {
    return NTE_BAD_LEN;
  }
  return ERROR_SUCCESS;
}

// A 3072-bit pair gives 12 + 384 = 396 bytes.
std::size_t SimpleBlobLength(EVP_PKEY* pair) {
  const int modulus_length = EVP_PKEY_get_size(pair);
  return modulus_length > 0 ? kSimpleBlobHeaderLength + static_cast<std::size_t>(modulus_length)
                            : 0;
}

DWORD WrapSessionKey(EVP_PKEY* pair, std::span<const std::uint8_t> session_key,
                     std::vector<std::uint8_t>& blob) {
  const PkeyContextPointer context = PaddingContext(pair, false);
  if (context == nullptr) {
    return NTE_FAIL;
  }
  // The zero fill also sets the reserved bytes 2 and 3, which CheckSimpleBlobLayout requires to be
  // 0.
  blob.assign(SimpleBlobLength(pair), 0);
  std::size_t wrapped_length = blob.size() - kSimpleBlobHeaderLength;
  std::uint8_t* wrapped = blob.data() + kSimpleBlobHeaderLength;
  if (EVP_PKEY_encrypt(context.get(), wrapped, &wrapped_length, session_key.data(),
                       session_key.size()) != 1 ||
      wrapped_length != blob.size() - kSimpleBlobHeaderLength) {
    return NTE_FAIL;
  }
  blob[0] = kSimpleBlobType;
  blob[1] = CUR_BLOB_VERSION;
  PutLittleEndian32(&blob[4], CALG_RC4);
  PutLittleEndian32(&blob[8], CALG_RSA_KEYX);
  std::reverse(blob.begin() + kSimpleBlobHeaderLength, blob.end());
  return ERROR_SUCCESS;
}

// On each failure plain_length stays 0, so a caller never takes leftover bytes in plain for a
// result.
DWORD UnwrapBytes(EVP_PKEY* pair, std::span<const std::uint8_t> wrapped,
                  std::span<std::uint8_t> plain, std::size_t& plain_length) {
  plain_length = 0;
  const int modulus_length = EVP_PKEY_get_size(pair);
  if (modulus_length <= 0 || wrapped.size() != static_cast<std::size_t>(modulus_length) ||
      plain.size() < wrapped.size()) {
    return NTE_BAD_DATA;
  }
  const PkeyContextPointer context = PaddingContext(pair, true);
  if (context == nullptr) {
    return NTE_FAIL;
  }
  const std::vector<std::uint8_t> reversed(wrapped.rbegin(), wrapped.rend());
  // Goes in as the room in plain and comes out as the length of the message without its padding.
  std::size_t length = plain.size();
  if (EVP_PKEY_decrypt(context.get(), plain.data(), &length, reversed.data(), reversed.size()) !=
      1) {
    return NTE_BAD_DATA;
  }
  plain_length = length;
  return ERROR_SUCCESS;
}

DWORD UnwrapSessionKey(EVP_PKEY* pair, std::span<const std::uint8_t> blob,
                       std::array<std::uint8_t, kRc4KeyBytes>& session_key, UnwrapMemo* memo) {
  if (const DWORD code = CheckSimpleBlobLayout(blob, SimpleBlobLength(pair));
      code != ERROR_SUCCESS) {
    return code;
  }
  // Room for the whole modulus, as UnwrapBytes demands, though the key itself is far shorter.
  std::vector<std::uint8_t> unwrapped(blob.size() - kSimpleBlobHeaderLength);
  std::size_t unwrapped_length = 0;
  const std::span<const std::uint8_t> wrapped = blob.subspan(kSimpleBlobHeaderLength);
  DWORD code = memo != nullptr ? memo->Unwrap(pair, wrapped, unwrapped, unwrapped_length)
                               : UnwrapBytes(pair, wrapped, unwrapped, unwrapped_length);
  // Good padding can still enclose a message of another length; session_key is written only when
  // the length is exact.
  if (code == ERROR_SUCCESS && unwrapped_length != kRc4KeyBytes) {
    code = NTE_BAD_DATA;
  }
  if (code == ERROR_SUCCESS) {
    std::copy_n(unwrapped.begin(), kRc4KeyBytes, session_key.begin());
  }
  // Reached after a failed unwrapping too, so no key bytes stay behind in freed memory.
  OPENSSL_cleanse(unwrapped.data(), unwrapped.size());
  return code;
}
