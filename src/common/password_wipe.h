// Overwrites a copy of the password when the scope that holds it ends,
// whichever way it ends, so that no path leaves it behind in freed memory.
#pragma once

#include <optional>
#include <string>

#include "text/password_bytes.h"

class PasswordWipe {
 public:
  explicit PasswordWipe(std::optional<std::u16string>& password) : password_(password) {}
  PasswordWipe(const PasswordWipe&) = delete;
  PasswordWipe& operator=(const PasswordWipe&) = delete;
  ~PasswordWipe() {
    if (password_.has_value()) {
      ClearPassword(*password_);
    }
  }

 private:
  std::optional<std::u16string>& password_;
};
