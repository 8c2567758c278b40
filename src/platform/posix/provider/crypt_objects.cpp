#include "provider/crypt_objects.h"

#include <openssl/crypto.h>

#include <new>
#include <utility>

namespace {

// A handle is an object's address, looked up before it is taken as one.
template <typename Object, LiveKind kKind>
Object* FromHandle(ULONG_PTR handle) {
  return LiveObjectAt<Object, kKind>(
      reinterpret_cast<const void*>(handle));  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

HashObject::~HashObject() { OPENSSL_cleanse(&state, sizeof state); }

KeyObject::~KeyObject() { OPENSSL_cleanse(rc4_key.data(), rc4_key.size()); }

void KeyObject::RestartCipher() { cipher->Schedule(rc4_key); }

ProviderObject* ProviderFromHandle(HCRYPTPROV handle) {
  return FromHandle<ProviderObject, LiveKind::kProvider>(handle);
}

HashObject* HashFromHandle(HCRYPTHASH handle) {
  return FromHandle<HashObject, LiveKind::kHash>(handle);
}

KeyObject* KeyFromHandle(HCRYPTKEY handle) { return FromHandle<KeyObject, LiveKind::kKey>(handle); }

KeyObject* NewSessionKey(const std::uint8_t* bytes, bool exportable) {
  auto* key = new (std::nothrow) KeyObject;
  if (key == nullptr) {
    return nullptr;
  }
  key->kind = KeyKind::kSessionRc4;
  key->exportable = exportable;
  std::copy(bytes, bytes + KeyObject::kRc4KeyLength, key->rc4_key.begin());
  key->cipher.reset(new (std::nothrow) Rc4(key->rc4_key));
  if (key->cipher == nullptr) {
    delete key;
    return nullptr;
  }
  return key;
}

KeyObject* NewExchangeKey(PkeyPointer pair) {
  auto* key = new (std::nothrow) KeyObject;
  if (key == nullptr) {
    return nullptr;
  }
  key->kind = KeyKind::kExchangePair;
  key->exportable = true;
  key->pair = std::move(pair);
  return key;
}
