// MD5 hashes, and the RC4 key derived from one: the 16 bytes of the digest.
#include <openssl/crypto.h>

#include <array>
#include <new>

#include "posix_api.h"
#include "provider/crypt_objects.h"
#include "system/error_codes.h"

namespace {

constexpr DWORD kKeyBitsShift = 16;
constexpr DWORD kRc4KeyBits = 128;

}  // namespace

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                     HCRYPTHASH* hash) {
  if (hash == nullptr) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  *hash = 0;
  if (ProviderFromHandle(provider) == nullptr) {
    return FailWith(NTE_BAD_UID);
  }
  if (algorithm != CALG_MD5 || key != 0) {
    return FailWith(NTE_BAD_ALGID);
  }
  if (flags != 0) {
    return FailWith(NTE_BAD_FLAGS);
  }
  auto* object = new (std::nothrow) HashObject;
  if (object == nullptr) {
    return FailWith(NTE_NO_MEMORY);
  }
  object->context.reset(EVP_MD_CTX_new());
  if (object->context == nullptr ||
      EVP_DigestInit_ex(object->context.get(), EVP_md5(), nullptr) != 1) {
    delete object;
    return FailWith(NTE_FAIL);
  }
  *hash = HandleOf(object);
  return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags) {
  HashObject* object = HashFromHandle(hash);
  if (object == nullptr) {
    return FailWith(NTE_BAD_HASH);
  }
  if (flags != 0) {
    return FailWith(NTE_BAD_FLAGS);
  }
  if (object->finished) {
    return FailWith(NTE_BAD_HASH_STATE);
  }
  if (data == nullptr && length != 0) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  if (EVP_DigestUpdate(object->context.get(), data, length) != 1) {
    return FailWith(NTE_FAIL);
  }
  return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hash) {
  HashObject* object = HashFromHandle(hash);
  if (object == nullptr) {
    return FailWith(NTE_BAD_HASH);
  }
  delete object;
  return TRUE;
}

BOOL CryptDeriveKey(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTHASH base, DWORD flags,
                    HCRYPTKEY* key) {
  if (key == nullptr) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  *key = 0;
  HashObject* hash = HashFromHandle(base);
  if (ProviderFromHandle(provider) == nullptr) {
    return FailWith(NTE_BAD_UID);
  }
  if (hash == nullptr) {
    return FailWith(NTE_BAD_HASH);
  }
  if (algorithm != CALG_RC4) {
    return FailWith(NTE_BAD_ALGID);
  }
  const DWORD bits = flags >> kKeyBitsShift;
  if ((bits != 0 && bits != kRc4KeyBits) || (flags & 0xFFFFU & ~CRYPT_EXPORTABLE) != 0) {
    return FailWith(NTE_BAD_FLAGS);
  }
  // The digest is read from a copy, so that the hash keeps its value.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_length = 0;
  const DigestContextPointer copy(EVP_MD_CTX_new());
  const bool digested = copy != nullptr &&
                        EVP_MD_CTX_copy_ex(copy.get(), hash->context.get()) == 1 &&
                        EVP_DigestFinal_ex(copy.get(), digest.data(), &digest_length) == 1 &&
                        digest_length == KeyObject::kRc4KeyLength;
  if (!digested) {
    OPENSSL_cleanse(digest.data(), digest.size());
    return FailWith(NTE_FAIL);
  }
  hash->finished = true;
  KeyObject* object = NewSessionKey(digest.data(), (flags & CRYPT_EXPORTABLE) != 0);
  OPENSSL_cleanse(digest.data(), digest.size());
  if (object == nullptr) {
    return FailWith(NTE_NO_MEMORY);
  }
  *key = HandleOf(object);
  return TRUE;
}
