#include "steps/password_key.h"

#include <new>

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

  // The bytes are a copy of the password's; memory that runs out for the
  // copy fails this step.
  std::string bytes;
  try {
    bytes = PasswordBytes(password);
  } catch (const std::bad_alloc&) {
    return FailStep(texts.hash_data_failed, E_OUTOFMEMORY);
  }
  const BOOL hashed = CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()),
                                    static_cast<DWORD>(bytes.size()), 0);
  ClearPasswordBytes(bytes);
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
