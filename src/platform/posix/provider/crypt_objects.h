// What the provider's handles stand for: the provider, MD5 hashes, RC4 keys, the exchange pair.
#pragma once

#include <openssl/evp.h>
#include <openssl/md5.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/openssl_pointers.h"
#include "crypto/rc4.h"
#include "crypto/unwrap_memo.h"
#include "platform/key_sizes.h"
#include "posix_api.h"
#include "system/live_objects.h"

struct ProviderObject : LiveObject<LiveKind::kProvider> {
  std::string container_directory;  // the user's default key container
  // CRYPT_VERIFYCONTEXT: no container, keys that live only as long as their handles.
  bool ephemeral = false;
  // Read once a run, with its last unwrap; forgotten when this provider stores a pair.
  PkeyPointer container_pair;
  std::shared_ptr<UnwrapMemo> container_memo;
};

struct HashObject : LiveObject<LiveKind::kHash> {
  MD5_CTX state{};        // the running digest, cleared when the object goes
  bool finished = false;  // a key has been derived; no more data
  ~HashObject();
};

enum class KeyKind { kSessionRc4, kExchangePair };

struct KeyObject : LiveObject<LiveKind::kKey> {
  KeyKind kind = KeyKind::kSessionRc4;
  bool exportable = false;
  std::array<std::uint8_t, kRc4KeyBytes> rc4_key{};  // a session key's bytes
  std::unique_ptr<Rc4> cipher;                       // its running keystream
  PkeyPointer pair;                                  // an exchange pair
  std::shared_ptr<UnwrapMemo> memo;                  // the container pair's
  ~KeyObject();

  // Starts the keystream again from the key (after a final piece).
  void RestartCipher();
};

// Null for a handle that is not a live one of the kind.
ProviderObject* ProviderFromHandle(HCRYPTPROV handle);
HashObject* HashFromHandle(HCRYPTHASH handle);
KeyObject* KeyFromHandle(HCRYPTKEY handle);

// A place for the handle, cleared, and a live provider; else INVALID_PARAMETER or NTE_BAD_UID.
DWORD ProviderForNewHandle(HCRYPTPROV provider, ULONG_PTR* handle, ProviderObject*& object);

// The bytes are cleared either way; FALSE with NTE_NO_MEMORY.
BOOL GiveSessionKey(std::array<std::uint8_t, kRc4KeyBytes>& bytes, bool exportable, HCRYPTKEY* key);

// Null when memory is short (the pair is freed then).
KeyObject* NewExchangeKey(PkeyPointer pair);

template <typename Object>
ULONG_PTR HandleOf(Object* object) {
  return reinterpret_cast<ULONG_PTR>(object);
}
