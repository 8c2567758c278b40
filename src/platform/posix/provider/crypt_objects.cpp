#include "provider/crypt_objects.h"

#include <openssl/crypto.h>

#include <new>
#include <utility>

namespace {

template <typename Object>
Object* FromHandle(ULONG_PTR handle, ObjectTag tag) {
  if (handle == 0) {
    return nullptr;
  }
  auto* object = reinterpret_cast<Object*>(handle);  // NOLINT(performance-no-int-to-ptr)
  return object->tag == tag ? object : nullptr;
}

}  // namespace

HashObject::~HashObject() {
  OPENSSL_cleanse(&state, sizeof state);
  tag = ObjectTag::kNone;
}

KeyObject::~KeyObject() {
  OPENSSL_cleanse(rc4_key.data(), rc4_key.size());
  tag = ObjectTag::kNone;
}

void KeyObject::RestartCipher() { cipher->Schedule(rc4_key); }

ProviderObject* ProviderFromHandle(HCRYPTPROV handle) {
  return FromHandle<ProviderObject>(handle, ObjectTag::kProvider);
}

HashObject* HashFromHandle(HCRYPTHASH handle) {
  return FromHandle<HashObject>(handle, ObjectTag::kHash);
}

KeyObject* KeyFromHandle(HCRYPTKEY handle) {
  return FromHandle<KeyObject>(handle, ObjectTag::kKey);
}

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
