/*
 * Points HOME at a new temporary directory while a PrivateHome lives, then restores both variables
 * and removes the directory. The environment belongs to the whole process, so overlapping objects
 * must end in reverse order.
 */
#include "private_home.h"

#include <cstdlib>
#include <filesystem>

namespace {

// None differs from an empty value, so that a variable once unset is unset again.
std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

}  // namespace

PrivateHome::PrivateHome()
    : saved_home_(Environment("HOME")), saved_data_home_(Environment("XDG_DATA_HOME")) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vaultpack-home-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) {
    path_ = pattern;
  }
  setenv("HOME", path_.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
}

PrivateHome::~PrivateHome() {
  SetOrUnset("HOME", saved_home_);
  SetOrUnset("XDG_DATA_HOME", saved_data_home_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void SetOrUnset(const char* name, const std::optional<std::string>& value) {
  if (value.has_value()) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}
