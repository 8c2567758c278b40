/*
 * Tells whether a link, FIFO or regular file was put into a shared sticky folder by someone other
 * than the caller or the folder's owner. Both entry points end in the same test and differ in
 * where path and entry come from.
 */
#include "files/planted_names.h"

#include <unistd.h>

#include <array>
#include <climits>

#include "system/native_path.h"

namespace {

// Both bits count: mode 01777 passes, while 0777 and 01755 do not.
bool SharedAndSticky(const struct stat& folder) {
  return S_ISDIR(folder.st_mode) && (folder.st_mode & S_ISVTX) != 0 &&
         (folder.st_mode & S_IWOTH) != 0;
}

PlantedName KindOf(const struct stat& entry) {
  if (S_ISLNK(entry.st_mode)) {
    return PlantedName::kLink;
  }
  if (S_ISFIFO(entry.st_mode)) {
    return PlantedName::kFifo;
  }
  return S_ISREG(entry.st_mode) ? PlantedName::kFile : PlantedName::kNone;
}

PlantedName PlantedInFolder(const char* folder_path, const struct stat& entry) {
  const PlantedName kind = KindOf(entry);
  // Settled before the folder is looked at: the caller's own entries are never planted, whatever
  // folder holds them.
  if (kind == PlantedName::kNone || entry.st_uid == geteuid()) {
    return PlantedName::kNone;
  }
  struct stat folder {};
  if (stat(folder_path, &folder) != 0 || !SharedAndSticky(folder) ||
      entry.st_uid == folder.st_uid) {
    return PlantedName::kNone;
  }
  return kind;
}

}  // namespace

PlantedName PlantedAtName(const char* path, const struct stat& entry) {
  std::array<char, PATH_MAX> folder{};
  return FolderOfPath(path, folder) ? PlantedInFolder(folder.data(), entry) : PlantedName::kNone;
}

PlantedName PlantedBehind(int descriptor) {
  std::array<char, PATH_MAX> path{};
  struct stat entry {};
  if (!PathOfDescriptor(descriptor, path) || fstat(descriptor, &entry) != 0) {
    return PlantedName::kNone;
  }
  return PlantedAtName(path.data(), entry);
}
