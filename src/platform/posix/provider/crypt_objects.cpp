/*
 * Turns handles into live objects and back, and builds the key objects behind new handles. A
 * handle is a number from the caller, so each lookup goes through LiveObjectAt with the kind
 * expected, and a null result means it is not used. Functions that make something call
 * ProviderForNewHandle first, then GiveSessionKey or NewExchangeKey. Destructors wipe the secrets
 * the objects hold.
 */
#include "provider/crypt_objects.h"

#include <openssl/crypto.h>

#include <new>
#include <utility>

#include "system/error_codes.h"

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

// Needs a cipher, which only session keys have; ApplyCipher checks the kind before it gets here.
void KeyObject::RestartCipher() { cipher->Schedule(rc4_key); }

ProviderObject* ProviderFromHandle(HCRYPTPROV handle) {
  return FromHandle<ProviderObject, LiveKind::kProvider>(handle);
}

HashObject* HashFromHandle(HCRYPTHASH handle) {
  return FromHandle<HashObject, LiveKind::kHash>(handle);
}

KeyObject* KeyFromHandle(HCRYPTKEY handle) { return FromHandle<KeyObject, LiveKind::kKey>(handle); }

DWORD ProviderForNewHandle(HCRYPTPROV provider, ULONG_PTR* handle, ProviderObject*& object) {
  if (handle == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  *handle = 0;
  // The handle's place is already 0 by now, so a dead provider also leaves the caller with 0.
  object = ProviderFromHandle(provider);
  return object != nullptr ? ERROR_SUCCESS : static_cast<DWORD>(NTE_BAD_UID);
}

namespace {

KeyObject* NewSessionKey(const std::array<std::uint8_t, kRc4KeyBytes>& bytes, bool exportable) {
  auto* key = new (std::nothrow) KeyObject;
  if (key == nullptr) {
    return nullptr;
  }
  key->kind = KeyKind::kSessionRc4;
  key->exportable = exportable;
  key->rc4_key = bytes;
  key->cipher.reset(new (std::nothrow) Rc4(key->rc4_key));
  if (key->cipher == nullptr) {
    // Deleting the half-made key also wipes the copy of the bytes it has taken.
    delete key;
    return nullptr;
  }
  return key;
}

}  // namespace

BOOL GiveSessionKey(std::array<std::uint8_t, kRc4KeyBytes>& bytes, bool exportable,
                    HCRYPTKEY* key) {
  KeyObject* object = NewSessionKey(bytes, exportable);
  // Wiped after the key has its copy and before the result is judged, so both outcomes leave the
  // caller's array cleared.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  if (object == nullptr) {
    return FailWith(NTE_NO_MEMORY);
  }
  *key = HandleOf(object);
  return TRUE;
}

KeyObject* NewExchangeKey(PkeyPointer pair) {
  auto* key = new (std::nothrow) KeyObject;
  if (key == nullptr) {
    return nullptr;
  }
  key->kind = KeyKind::kExchangePair;
  // Set for each pair, whatever flags the caller gave, so ExportPairBlob finds it exportable.
  key->exportable = true;
  key->pair = std::move(pair);
  return key;
}
