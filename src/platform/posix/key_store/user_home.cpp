/*
 * Finds the home directory from the environment or else the user database, taking only an absolute
 * path from either.
 */
#include "key_store/user_home.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t kFirstEntrySize = 4096;
constexpr std::size_t kLargestEntrySize = std::size_t{1} << 20U;

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::optional<std::string> HomeFromUserDatabase() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : kFirstEntrySize;
  // From 4096 bytes the size doubles up to 1 MiB, nine tries at most; only ERANGE asks for
  // another.
  for (; size <= kLargestEntrySize; size *= 2) {
    std::vector<char> storage(size);
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwuid_r(geteuid(), &entry, storage.data(), storage.size(), &found);
    if (error == ERANGE) {
      continue;
    }
    if (error != 0 || found == nullptr || !IsAbsolute(found->pw_dir)) {
      return std::nullopt;
    }
    // pw_dir points into storage, so it is copied out before storage goes.
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> UserHomeDirectory() {
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) {
    return std::string(home);
  }
  return HomeFromUserDatabase();
}
