/*
 * Flattens a directory tree into an ordered set of strings, so that two snapshots can be compared
 * directly.
 */
#include "file_tree.h"

#include <sys/stat.h>

#include <filesystem>

std::set<std::string> TreeOf(const std::string& directory) {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    struct stat status {};
    // lstat describes a symbolic link itself, not its target.
    lstat(entry.path().c_str(), &status);
    entries.insert(entry.path().string() + " " + std::to_string(status.st_uid) + " " +
                   std::to_string(status.st_mode));
  }
  return entries;
}
