// What the provider's handles stand for on this back end: the provider with
// its key container, MD5 hashes, RC4 keys and the key-exchange pair.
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
#include "posix_api.h"
#include "system/live_objects.h"

struct ProviderObject : LiveObject<LiveKind::kProvider> {
  std::string container_directory;  // the user's default key container
  // Acquired with CRYPT_VERIFYCONTEXT: no container, and keys that live
  // only as long as their handles.
  bool ephemeral = false;
  // The container's exchange pair once it has been read, with the memo of
  // its last unwrap: a run that asks for the pair twice (its handle, then
  // an import that unwraps with it) reads and checks the key file once.
  // Forgotten when this provider stores a pair.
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
  static constexpr std::size_t kRc4KeyLength = 16;

  KeyKind kind = KeyKind::kSessionRc4;
  bool exportable = false;
  std::array<std::uint8_t, kRc4KeyLength> rc4_key{};  // a session key's bytes
  std::unique_ptr<Rc4> cipher;                        // its running keystream
  PkeyPointer pair;                                   // an exchange pair
  std::shared_ptr<UnwrapMemo> memo;                   // the container pair's
  ~KeyObject();

  // Starts the keystream again from the key (after a final piece).
  void RestartCipher();
};

// The object behind a handle, or null when the handle is not a live one of
// them.
ProviderObject* ProviderFromHandle(HCRYPTPROV handle);
HashObject* HashFromHandle(HCRYPTHASH handle);
KeyObject* KeyFromHandle(HCRYPTKEY handle);

// A new session key object for the given bytes, or null when memory is short.
KeyObject* NewSessionKey(const std::uint8_t* bytes, bool exportable);

// A new exchange-pair key object taking over the pair, or null (the pair
// is freed then).
KeyObject* NewExchangeKey(PkeyPointer pair);

template <typename Object>
ULONG_PTR HandleOf(Object* object) {
  return reinterpret_cast<ULONG_PTR>(object);
}
