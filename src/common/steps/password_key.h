// The key of password mode: the RC4 key derived from an MD5 hash of the password bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "steps/routine_steps.h"

// The progress lines (empty for none) and failure texts of its three steps.
struct PasswordKeyTexts {
  std::u16string_view hash_created;
  std::u16string_view create_hash_failed;
  std::u16string_view password_hashed;
  std::u16string_view hash_data_failed;
  std::u16string_view key_derived;
  std::u16string_view derive_key_failed;
};

// The hash stays held for the clean-up; false after the failing step's report.
bool DerivePasswordKey(RoutineResources& held, std::u16string_view password,
                       const PasswordKeyTexts& texts);
