/*
 * Builds a temporary directory tree around a copied key, redirects the process's environment to it
 * and registers its removal. The path is kept at file level because an atexit handler takes no
 * arguments.
 */
#include "fuzz_container.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

std::string home;

void RemoveHome() {
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

}  // namespace

std::string UseFixedContainer() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vpfuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  home = pattern;
  std::atexit(RemoveHome);
  const std::filesystem::path container = std::filesystem::path(home) / ".local/share/vaultpack";
  std::filesystem::create_directories(container);
  // Goes up through vaultpack, share and .local and stops at the home, which mkdtemp has already
  // made 0700.
  for (std::filesystem::path part = container; part != home; part = part.parent_path()) {
    chmod(part.c_str(), 0700);
  }
  const std::filesystem::path key = container / "exchange-key.pem";
  std::filesystem::copy_file(VAULTPACK_FUZZ_KEY, key);
  chmod(key.c_str(), 0600);
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  return home;
}
