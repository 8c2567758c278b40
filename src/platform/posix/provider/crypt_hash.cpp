// MD5 hashes and the RC4 key of their digest; MD5_* calls: EVP's fetch cost a run half a ms.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/md5.h>

#include <array>
#include <new>

#include "platform/key_sizes.h"
#include "posix_api.h"
#include "provider/crypt_objects.h"
#include "system/error_codes.h"

// Runs an MD5 hash from creation through its data to an RC4 key made of its digest. The handle
// stands for a HashObject, whose running state CryptHashData feeds and CryptDeriveKey finishes on
// a copy. Deriving a key sets the finished flag, after which more data is refused, but the hash
// stays live until CryptDestroyHash deletes it. The provider has to be live when a hash or key is
// made; the hash is not tied to it afterwards.
BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                     HCRYPTHASH* hash) {
  ProviderObject* owner = nullptr;
  if (const DWORD code = ProviderForNewHandle(provider, hash, owner); code != ERROR_SUCCESS) {
    return FailWith(code);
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
  if (MD5_Init(&object->state) != 1) {
    // The handle has not been given out yet, so the object is freed here; *hash keeps the 0 that
    // ProviderForNewHandle wrote.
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
  if (MD5_Update(&object->state, data, length) != 1) {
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
  ProviderObject* owner = nullptr;
  if (const DWORD code = ProviderForNewHandle(provider, key, owner); code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  HashObject* hash = HashFromHandle(base);
  if (hash == nullptr) {
    return FailWith(NTE_BAD_HASH);
  }
  if (algorithm != CALG_RC4) {
    return FailWith(NTE_BAD_ALGID);
  }
  // The high part of flags is the key length in bits, where 0 asks for the default; either way the
  // key has kRc4KeyBytes bytes. Of the low 16 bits only CRYPT_EXPORTABLE may be set.
  const DWORD bits = flags >> kKeyLengthShift;
  if ((bits != 0 && bits != kRc4KeyBits) || (flags & 0xFFFFU & ~CRYPT_EXPORTABLE) != 0) {
    return FailWith(NTE_BAD_FLAGS);
  }
  // The digest is read from a copy, so that the hash keeps its value.
  static_assert(MD5_DIGEST_LENGTH == kRc4KeyBytes);
  std::array<std::uint8_t, kRc4KeyBytes> digest{};
  MD5_CTX copy = hash->state;
  const bool digested = MD5_Final(digest.data(), &copy) == 1;
  // The copy holds the same digest state as the hash, so it is wiped whether or not MD5_Final
  // succeeded.
  OPENSSL_cleanse(&copy, sizeof copy);
  if (!digested) {
    OPENSSL_cleanse(digest.data(), digest.size());
    return FailWith(NTE_FAIL);
  }
  // Set only once a digest was had, so a failed derivation still lets data in. Deriving again is
  // allowed and yields the same key, since the state can no longer change.
  hash->finished = true;
  return GiveSessionKey(digest, (flags & CRYPT_EXPORTABLE) != 0, key);
}
