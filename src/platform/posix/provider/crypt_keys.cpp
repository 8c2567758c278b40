// RC4 session keys: made, run over pieces on one keystream, destroyed.
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

#include "platform/key_sizes.h"
#include "posix_api.h"
#include "provider/crypt_objects.h"
#include "provider/exchange_pair.h"
#include "system/error_codes.h"
#include "system/out_of_memory.h"

namespace {

// Makes keys and runs data through them. CryptGenKey chooses by algorithm between a random RC4
// session key and an exchange pair, whose making is left to GenerateExchangePair. CryptEncrypt and
// CryptDecrypt share ApplyCipher for session keys, because RC4 is the same operation both ways,
// while decryption with a pair goes to DecryptWithExchangePair. The keystream's position lives in
// the key object, so calls on one handle must come in the order of the data.
BOOL GenerateSessionKey(DWORD flags, HCRYPTKEY* key) {
  const DWORD bits_flags = flags & ~CRYPT_EXPORTABLE;
  if (bits_flags != 0 && bits_flags != kRc4KeyOf128Bits) {
    return FailWith(NTE_BAD_FLAGS);
  }
  std::array<std::uint8_t, kRc4KeyBytes> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return FailWith(NTE_FAIL);
  }
  return GiveSessionKey(bytes, (flags & CRYPT_EXPORTABLE) != 0, key);
}

// No hash, no flags, a length, and data unless the length is 0.
DWORD CheckCipherArguments(HCRYPTHASH hash, DWORD flags, const BYTE* data, const DWORD* length) {
  if (hash != 0) {
    return NTE_BAD_HASH;
  }
  if (flags != 0) {
    return NTE_BAD_FLAGS;
  }
  // The null test on length comes first because the second half reads *length.
  if (length == nullptr || (data == nullptr && *length != 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  return ERROR_SUCCESS;
}

// The final piece ends the stream; the next call starts it again from the key.
BOOL ApplyCipher(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                 DWORD* length) {
  KeyObject* object = KeyFromHandle(key);
  if (object == nullptr || object->kind != KeyKind::kSessionRc4) {
    return FailWith(NTE_BAD_KEY);
  }
  if (const DWORD code = CheckCipherArguments(hash, flags, data, length); code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  // The bytes are changed in place and the length stays the same. Pieces of 3 and 5 bytes use
  // keystream bytes 0 to 2 and 3 to 7; if the second is final, the next call starts at byte 0
  // again.
  object->cipher->Apply(data, *length);
  if (final != FALSE) {
    object->RestartCipher();
  }
  return TRUE;
}

BOOL GenerateKey(HCRYPTPROV provider, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key) {
  ProviderObject* object = nullptr;
  // Clears *key before the algorithm is looked at, so a refused call leaves 0 there and not an old
  // handle.
  if (const DWORD code = ProviderForNewHandle(provider, key, object); code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  if (algorithm == CALG_RC4) {
    return GenerateSessionKey(flags, key);
  }
  if (algorithm == AT_KEYEXCHANGE || algorithm == CALG_RSA_KEYX) {
    return GenerateExchangePair(*object, flags, key);
  }
  return FailWith(NTE_BAD_ALGID);
}

}  // namespace

BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* length, DWORD capacity) {
  // RC4 output is as long as its input, so the data must only fit the capacity as it is. Null
  // pointers are passed on for ApplyCipher to judge.
  if (length != nullptr && data != nullptr && *length > capacity) {
    return FailWith(ERROR_MORE_DATA);
  }
  return ApplyCipher(key, hash, final, flags, data, length);
}

BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                  DWORD* length) {
  // With the key-exchange pair, bytes wrapped under its public half.
  if (const KeyObject* object = KeyFromHandle(key);
      object != nullptr && object->kind == KeyKind::kExchangePair) {
    // DecryptWithExchangePair reads *length without checking, so the checks ApplyCipher would make
    // are made here. The final flag has no effect with a pair, as each call unwraps one whole
    // block of data.
    if (const DWORD code = CheckCipherArguments(hash, flags, data, length); code != ERROR_SUCCESS) {
      return FailWith(code);
    }
    return DecryptWithExchangePair(*object, data, length);
  }
  return ApplyCipher(key, hash, final, flags, data, length);
}

BOOL CryptDestroyKey(HCRYPTKEY key) {
  KeyObject* object = KeyFromHandle(key);
  if (object == nullptr) {
    return FailWith(NTE_BAD_KEY);
  }
  // The destructor wipes the RC4 bytes. For a pair only this key's hold is released, so the
  // provider's cached pair stays.
  delete object;
  return TRUE;
}

BOOL CryptGenKey(HCRYPTPROV provider, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key) {
  // Storing a new pair may allocate and throw, so this entry is wrapped, while the session key
  // path uses nothrow allocations.
  return FailingWhenMemoryRunsOut([&] { return GenerateKey(provider, algorithm, flags, key); });
}
