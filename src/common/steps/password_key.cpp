/*
 * Turns a password into an RC4 key by way of an MD5 hash of its bytes. The caller must have
 * acquired held.provider first, and each step that fails reports its own text and ends the
 * derivation.
 */
#include "steps/password_key.h"

#include "platform/key_sizes.h"
#include "steps/routine_steps.h"
#include "text/password_bytes.h"

// Hash and key go straight into held, so when a later step fails the clean-up still finds what was
// made before it.
bool DerivePasswordKey(RoutineResources& held, std::u16string_view password,
                       const PasswordKeyTexts& texts) {
  if (!CheckStep(CryptCreateHash(held.provider, CALG_MD5, 0, 0, &held.hash),
                 texts.create_hash_failed)) {
    return false;
  }
  PrintProgress(held.lines, texts.hash_created);

  // Made where they are hashed and cleared once hashed; memory that runs out fails this step.
  BOOL hashed = FALSE;
  {
    const PasswordBytes bytes(password);
    if (!bytes.Made()) {
      return FailStep(texts.hash_data_failed, E_OUTOFMEMORY);
    }
    hashed =
        CryptHashData(held.hash, bytes.View().data(), static_cast<DWORD>(bytes.View().size()), 0);
  }
  if (!CheckStep(hashed, texts.hash_data_failed)) {
    return false;
  }
  PrintProgress(held.lines, texts.password_hashed);

  if (!CheckStep(CryptDeriveKey(held.provider, CALG_RC4, held.hash, kRc4KeyOf128Bits, &held.key),
                 texts.derive_key_failed)) {
    return false;
  }
  PrintProgress(held.lines, texts.key_derived);
  return true;
}
