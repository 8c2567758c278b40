/*
 * Makes the missing directories of a path from the top down, carrying each part along as the
 * parent of the next, so that a new one is made only where the directory above it is the effective
 * user's own.
 */
#include "key_store/own_directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "system/error_codes.h"

namespace {

constexpr mode_t kPrivateDirectory = 0700;

// "/a//b/" gives "/a" and "/a//b"; the root is not among them.
std::vector<std::string> LeadingParts(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t at = 1; at <= path.size(); ++at) {
    const bool component_ends = at == path.size() || path[at] == '/';
    if (component_ends && path[at - 1] != '/') {
      parts.push_back(path.substr(0, at));
    }
  }
  return parts;
}

bool IsOwnDirectory(const std::string& path) {
  // stat follows links, so a link to a directory of the user's counts as one.
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

}  // namespace

DWORD MakeOwnDirectories(const std::string& directory) {
  std::string parent = "/";
  for (const std::string& part : LeadingParts(directory)) {
    struct stat status {};
    if (stat(part.c_str(), &status) != 0) {
      // Only a missing part is made; a refused search or a loop of links ends the walk with its
      // own code.
      if (errno != ENOENT) {
        return ErrorCodeFromErrno(errno);
      }
      if (!IsOwnDirectory(parent)) {
        return NTE_BAD_KEYSET;
      }
      // Another run may make it at the same moment: checked like anything found.
      if (mkdir(part.c_str(), kPrivateDirectory) != 0 && errno != EEXIST) {
        return ErrorCodeFromErrno(errno);
      }
    }
    parent = part;
  }
  return ERROR_SUCCESS;
}
