#include "steps/password_key.h"

#include "steps/routine_steps.h"
#include "text/password_bytes.h"

namespace {
constexpr DWORD kRc4KeyOf128Bits = 0x00800000;
}  // namespace

bool DerivePasswordKey(HCRYPTPROV provider, std::u16string_view password,
                       const PasswordKeyTexts& texts, HCRYPTHASH& hash, HCRYPTKEY& key) {
  if (!CheckStep(CryptCreateHash(provider, CALG_MD5, 0, 0, &hash), texts.create_hash_failed)) {
    return false;
  }
  PrintProgress(texts.hash_created);

  // The bytes are made where they are hashed from and cleared once hashed;
  // memory that runs out for them fails this step.
  BOOL hashed = FALSE;
  {
    const PasswordBytes bytes(password);
    if (!bytes.Made()) {
      return FailStep(texts.hash_data_failed, E_OUTOFMEMORY);
    }
    hashed = CryptHashData(hash, bytes.View().data(), static_cast<DWORD>(bytes.View().size()), 0);
  }
  if (!CheckStep(hashed, texts.hash_data_failed)) {
    return false;
  }
  PrintProgress(texts.password_hashed);

  if (!CheckStep(CryptDeriveKey(provider, CALG_RC4, hash, kRc4KeyOf128Bits, &key),
                 texts.derive_key_failed)) {
    return false;
  }
  PrintProgress(texts.key_derived);
  return true;
}
