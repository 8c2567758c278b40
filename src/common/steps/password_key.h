// The key of password mode: an MD5 hash of the password bytes, and the RC4
// key derived from it. Both tools make it alike and differ only in texts.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "steps/routine_steps.h"

// The progress lines (empty for none) and failure texts of the three steps.
struct PasswordKeyTexts {
  std::u16string_view hash_created;
  std::u16string_view create_hash_failed;
  std::u16string_view password_hashed;
  std::u16string_view hash_data_failed;
  std::u16string_view key_derived;
  std::u16string_view derive_key_failed;
};

// Creates the held hash with the held provider, hashes the password bytes
// and derives the held 128-bit RC4 key. The hash stays held for the
// routine's clean-up. Returns false after reporting the failing step.
bool DerivePasswordKey(RoutineResources& held, std::u16string_view password,
                       const PasswordKeyTexts& texts);
