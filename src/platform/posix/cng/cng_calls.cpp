// CNG's calls over libcrypto: PBKDF2, AES-CBC with or without padding, random bytes; keys cleared.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

#include "posix_api.h"
#include "system/live_objects.h"

namespace {

constexpr ULONG kAesBlock = 16;

enum class AlgorithmKind { kHmacSha1, kHmacSha256, kAes, kRandom };

// Says what an open handle may be used for. The kind is fixed at opening, while
// cipher_block_chaining starts false and must be set through BCryptSetProperty before
// BCryptGenerateSymmetricKey will make a key.
struct CngAlgorithm : LiveObject<LiveKind::kCngAlgorithm> {
  AlgorithmKind kind = AlgorithmKind::kRandom;
  bool cipher_block_chaining = false;
};

// Holds its own copy of the secret, with room for the longest AES key; length says how many bytes
// count. It keeps no link to the algorithm it was made from, so that may be closed first. Copying
// is ruled out, which leaves one secret per object for the destructor to clear.
struct CngKey : LiveObject<LiveKind::kCngKey> {
  std::array<UCHAR, 32> secret{};
  ULONG length = 0;
  ~CngKey() { OPENSSL_cleanse(secret.data(), secret.size()); }
  CngKey() = default;
  CngKey(const CngKey&) = delete;
  CngKey& operator=(const CngKey&) = delete;
};

// The callers answer a null result with STATUS_INVALID_HANDLE, so a handle goes through here
// before anything is read from it.
CngAlgorithm* AlgorithmOf(BCRYPT_HANDLE handle) {
  return LiveObjectAt<CngAlgorithm, LiveKind::kCngAlgorithm>(handle);
}

CngKey* KeyOf(BCRYPT_KEY_HANDLE handle) { return LiveObjectAt<CngKey, LiveKind::kCngKey>(handle); }

// A view may not be built from a null pointer. Turned into an empty text, a null name simply
// matches no identifier and is refused like an unknown one.
std::u16string_view TextOf(LPCWSTR text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// The key length alone picks the AES variant. Keys come from BCryptGenerateSymmetricKey, which
// takes just these three lengths, so the null case is not reached through it.
const EVP_CIPHER* CipherOf(const CngKey& key) {
  switch (key.length) {
    case 16:
      return EVP_aes_128_cbc();
    case 24:
      return EVP_aes_192_cbc();
    case 32:
      return EVP_aes_256_cbc();
    default:
      return nullptr;
  }
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The IV becomes the last ciphertext block, as the platform leaves it.
NTSTATUS RunCipher(BCRYPT_KEY_HANDLE handle, bool encrypt, PUCHAR input, ULONG input_length,
                   const void* padding_info, PUCHAR iv, ULONG iv_length, PUCHAR output,
                   ULONG output_length, ULONG* result, ULONG flags) {
  // Only the block padding, asked for by the flags, is taken.
  if (padding_info != nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  CngKey* key = KeyOf(handle);
  if (key == nullptr) {
    return STATUS_INVALID_HANDLE;
  }
  const bool padded = flags == BCRYPT_BLOCK_PADDING;
  // The flags must be 0 or exactly the block padding flag. The limit on the input leaves room for
  // one block of padding, so both the input length and the output length fit the int that
  // libcrypto counts in.
  if (result == nullptr || (flags != 0 && !padded) || iv == nullptr || iv_length != kAesBlock ||
      (input == nullptr && input_length != 0) || input_length > INT_MAX - kAesBlock) {
    return STATUS_INVALID_PARAMETER;
  }
  // Only padded encryption can take a partial last block, as the padding fills it up. Decryption
  // and unpadded encryption need whole blocks.
  if ((!encrypt || !padded) && input_length % kAesBlock != 0) {
    return padded ? STATUS_INVALID_PARAMETER : STATUS_INVALID_BUFFER_SIZE;
  }
  // Padding adds 1 to 16 bytes, so a full last block gains another one: 15 bytes need 16, 16 need
  // 32 and none need 16. For decryption this is an upper bound, and the true length is known only
  // after unpadding.
  const ULONG needed =
      encrypt && padded ? (input_length / kAesBlock + 1) * kAesBlock : input_length;
  // A null output asks for the size alone. Neither this answer nor the one for a short buffer
  // touches the IV, so the caller can repeat the call with the same arguments.
  if (output == nullptr) {
    *result = needed;
    return STATUS_SUCCESS;
  }
  if (output_length < needed) {
    *result = needed;
    return STATUS_BUFFER_TOO_SMALL;
  }
  const CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // Deciphering in place overwrites the last ciphertext block, the next IV.
  std::array<UCHAR, kAesBlock> next_iv{};
  // Only whole blocks get this far when decrypting, so a length other than 0 is at least 16 and
  // the copy starts inside the input.
  if (!encrypt && input_length != 0) {
    std::copy_n(input + input_length - kAesBlock, kAesBlock, next_iv.begin());
  }
  int written = 0;
  int last = 0;
  // The context takes its own copy of the IV, so the caller's is free to be changed at the end.
  // Padding has to be set both ways, because libcrypto pads unless told not to.
  if (context == nullptr ||
      EVP_CipherInit_ex(context.get(), CipherOf(*key), nullptr, key->secret.data(), iv,
                        encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), padded ? 1 : 0) != 1) {
    return STATUS_NO_MEMORY;
  }
  // The final call writes behind what the update wrote: the padded last block when encrypting, or
  // the held-back last block without its padding when decrypting. Unpadded, it adds nothing.
  if (EVP_CipherUpdate(context.get(), output, &written, input, static_cast<int>(input_length)) !=
          1 ||
      EVP_CipherFinal_ex(context.get(), output + written, &last) != 1) {
    // Part of the plaintext may already be in the output when the padding proves wrong, so the
    // whole buffer is wiped. The IV keeps its old value.
    OPENSSL_cleanse(output, output_length);
    // What does not unpad is not a message this key enciphered.
    return STATUS_INVALID_PARAMETER;
  }
  *result = static_cast<ULONG>(written + last);
  // Nothing enciphered leaves the IV as it was.
  if (encrypt && *result >= kAesBlock) {
    // The last ciphertext block ends the output. For example, 20 bytes padded to 32 leave output
    // bytes 16 to 31 as the next IV, so a following call continues the chain.
    std::copy_n(output + *result - kAesBlock, kAesBlock, iv);
  } else if (!encrypt && input_length != 0) {
    std::copy_n(next_iv.begin(), kAesBlock, iv);
  }
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR algorithm_id,
                                     LPCWSTR implementation, ULONG flags) {
  if (algorithm == nullptr || implementation != nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  const std::u16string_view id = TextOf(algorithm_id);
  // The two hashes are offered only as HMAC, for PBKDF2, and AES and the random generator only
  // without flags. Any other pairing ends in STATUS_NOT_FOUND.
  const bool hmac = flags == BCRYPT_ALG_HANDLE_HMAC_FLAG;
  AlgorithmKind kind = AlgorithmKind::kRandom;
  if (id == BCRYPT_SHA1_ALGORITHM && hmac) {
    kind = AlgorithmKind::kHmacSha1;
  } else if (id == BCRYPT_SHA256_ALGORITHM && hmac) {
    kind = AlgorithmKind::kHmacSha256;
  } else if (id == BCRYPT_AES_ALGORITHM && flags == 0) {
    kind = AlgorithmKind::kAes;
  } else if (id == BCRYPT_RNG_ALGORITHM && flags == 0) {
    kind = AlgorithmKind::kRandom;
  } else {
    return STATUS_NOT_FOUND;
  }
  // Errors leave these calls as status codes, so a failed allocation must come back as null and
  // not as an exception.
  auto* made = new (std::nothrow) CngAlgorithm;
  if (made == nullptr) {
    return STATUS_NO_MEMORY;
  }
  made->kind = kind;
  *algorithm = made;
  return STATUS_SUCCESS;
}

NTSTATUS BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags) {
  CngAlgorithm* held = AlgorithmOf(algorithm);
  // A nonzero flag is refused with the handle still open, so it can be closed again properly.
  if (held == nullptr || flags != 0) {
    return STATUS_INVALID_HANDLE;
  }
  delete held;
  return STATUS_SUCCESS;
}

NTSTATUS BCryptSetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR input, ULONG length,
                           ULONG flags) {
  CngAlgorithm* algorithm = AlgorithmOf(object);
  if (algorithm == nullptr) {
    return STATUS_INVALID_HANDLE;
  }
  if (flags != 0 || input == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  // The value is a text with its terminating null.
  const std::u16string_view value(reinterpret_cast<const char16_t*>(input),
                                  length / sizeof(char16_t));
  if (algorithm->kind != AlgorithmKind::kAes || TextOf(property) != BCRYPT_CHAINING_MODE) {
    return STATUS_NOT_SUPPORTED;
  }
  // The length counts bytes, and the null has to lie within it. The empty test comes first because
  // back() needs at least one character.
  if (value.empty() || value.back() != u'\0' ||
      value.substr(0, value.size() - 1) != BCRYPT_CHAIN_MODE_CBC) {
    return STATUS_NOT_SUPPORTED;
  }
  // Affects keys made from now on; BCryptGenerateSymmetricKey reads it once and the key does not
  // record it.
  algorithm->cipher_block_chaining = true;
  return STATUS_SUCCESS;
}

NTSTATUS BCryptDeriveKeyPBKDF2(BCRYPT_ALG_HANDLE prf, PUCHAR password, ULONG password_length,
                               PUCHAR salt, ULONG salt_length, ULONGLONG iterations, PUCHAR derived,
                               ULONG derived_length, ULONG flags) {
  CngAlgorithm* algorithm = AlgorithmOf(prf);
  if (algorithm == nullptr) {
    return STATUS_INVALID_HANDLE;
  }
  if (algorithm->kind != AlgorithmKind::kHmacSha1 &&
      algorithm->kind != AlgorithmKind::kHmacSha256) {
    return STATUS_NOT_SUPPORTED;
  }
  // The iteration count comes in 64 bits but libcrypto takes an int. A larger count would be cut
  // and derive a different key without any error, so it is refused.
  if (flags != 0 || iterations == 0 || iterations > INT_MAX || derived == nullptr ||
      derived_length == 0 || password_length > INT_MAX || salt_length > INT_MAX ||
      (password == nullptr && password_length != 0) || (salt == nullptr && salt_length != 0)) {
    return STATUS_INVALID_PARAMETER;
  }
  const EVP_MD* digest = algorithm->kind == AlgorithmKind::kHmacSha1 ? EVP_sha1() : EVP_sha256();
  static constexpr char kNothing = '\0';
  // An empty password may come as a null pointer. kNothing supplies a real address instead, and
  // with a length of 0 its byte is not read.
  if (PKCS5_PBKDF2_HMAC(password == nullptr ? &kNothing : reinterpret_cast<const char*>(password),
                        static_cast<int>(password_length), salt, static_cast<int>(salt_length),
                        static_cast<int>(iterations), digest, static_cast<int>(derived_length),
                        derived) != 1) {
    return STATUS_NO_MEMORY;
  }
  return STATUS_SUCCESS;
}

NTSTATUS BCryptGenerateSymmetricKey(BCRYPT_ALG_HANDLE algorithm, BCRYPT_KEY_HANDLE* key,
                                    PUCHAR key_object, ULONG key_object_length, PUCHAR secret,
                                    ULONG secret_length, ULONG flags) {
  CngAlgorithm* held = AlgorithmOf(algorithm);
  if (held == nullptr) {
    return STATUS_INVALID_HANDLE;
  }
  // A caller's own memory for the key object is not accepted: the key is allocated here and lives
  // until BCryptDestroyKey.
  if (key == nullptr || key_object != nullptr || key_object_length != 0 || flags != 0 ||
      secret == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  // Only CBC is provided, the mode the backups are in.
  if (held->kind != AlgorithmKind::kAes || !held->cipher_block_chaining) {
    return STATUS_NOT_SUPPORTED;
  }
  // This check also keeps the copy below within the 32 bytes of CngKey::secret and makes sure
  // CipherOf finds a cipher.
  if (secret_length != 16 && secret_length != 24 && secret_length != 32) {
    return STATUS_INVALID_PARAMETER;
  }
  auto* made = new (std::nothrow) CngKey;
  if (made == nullptr) {
    return STATUS_NO_MEMORY;
  }
  // The caller may clear its own secret as soon as this call returns.
  std::copy_n(secret, secret_length, made->secret.begin());
  made->length = secret_length;
  *key = made;
  return STATUS_SUCCESS;
}

NTSTATUS BCryptEncrypt(BCRYPT_KEY_HANDLE key, PUCHAR input, ULONG input_length, void* padding_info,
                       PUCHAR iv, ULONG iv_length, PUCHAR output, ULONG output_length,
                       ULONG* result, ULONG flags) {
  return RunCipher(key, true, input, input_length, padding_info, iv, iv_length, output,
                   output_length, result, flags);
}

NTSTATUS BCryptDecrypt(BCRYPT_KEY_HANDLE key, PUCHAR input, ULONG input_length, void* padding_info,
                       PUCHAR iv, ULONG iv_length, PUCHAR output, ULONG output_length,
                       ULONG* result, ULONG flags) {
  return RunCipher(key, false, input, input_length, padding_info, iv, iv_length, output,
                   output_length, result, flags);
}

NTSTATUS BCryptDestroyKey(BCRYPT_KEY_HANDLE key) {
  CngKey* held = KeyOf(key);
  if (held == nullptr) {
    return STATUS_INVALID_HANDLE;
  }
  // The destructor clears the secret before the memory is given back. The handle must not be used
  // again.
  delete held;
  return STATUS_SUCCESS;
}

NTSTATUS BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, PUCHAR buffer, ULONG length, ULONG flags) {
  // Random bytes can be asked for in two ways: no algorithm with the system-preferred flag, or a
  // handle opened for random numbers with no flags. A handle that is not live gives
  // STATUS_INVALID_HANDLE, and a wrong kind or flag gives STATUS_INVALID_PARAMETER.
  const bool preferred = algorithm == nullptr && flags == BCRYPT_USE_SYSTEM_PREFERRED_RNG;
  const CngAlgorithm* held = AlgorithmOf(algorithm);
  if (!preferred && (held == nullptr || held->kind != AlgorithmKind::kRandom || flags != 0)) {
    return held == nullptr && !preferred ? STATUS_INVALID_HANDLE : STATUS_INVALID_PARAMETER;
  }
  if ((buffer == nullptr && length != 0) || length > INT_MAX) {
    return STATUS_INVALID_PARAMETER;
  }
  // Only 1 means success. On any other result the buffer must not be used as random data.
  return RAND_bytes(buffer, static_cast<int>(length)) == 1 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}
