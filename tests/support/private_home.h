// A fresh home (0700) for the process itself, XDG_DATA_HOME unset; the environment comes back.
#pragma once

#include <optional>
#include <string>

#include "tool_runs.h"

class PrivateHome {
 public:
  PrivateHome();
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;
  ~PrivateHome();

  const std::string& path() const { return path_; }
  std::string Container() const { return ContainerOf(path_); }
  std::string KeyFile() const { return KeyFileOf(path_); }

 private:
  std::optional<std::string> saved_home_;
  std::optional<std::string> saved_data_home_;
  std::string path_;
};

// Sets the process's environment variable, or unsets it for none.
void SetOrUnset(const char* name, const std::optional<std::string>& value);
