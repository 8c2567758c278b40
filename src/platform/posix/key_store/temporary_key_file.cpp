/*
 * Lets a key file be written under a temporary name that later runs can clear away if the writer
 * dies. The writer takes a random name, creates the file and then locks it; the lock ends with its
 * process, so a matching file that can be locked has no live writer. A sweep may still come
 * between the creation and the lock, so the writer checks after locking that the name is still its
 * file's, and otherwise needs a new name.
 */
#include "key_store/temporary_key_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

namespace {

constexpr std::string_view kPrefix = ".exchange-key-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomBytes = 8;
constexpr std::string_view kHex = "0123456789abcdef";

bool IsTemporaryKeyFileName(std::string_view name) {
  // 14 characters of prefix, 16 hex digits and 4 of suffix: 34 in all.
  if (name.size() != kPrefix.size() + 2 * kRandomBytes + kSuffix.size() ||
      !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
    return false;
  }
  const std::string_view digits = name.substr(kPrefix.size(), 2 * kRandomBytes);
  return digits.find_first_not_of(kHex) == std::string_view::npos;
}

// An open-file-description lock on the whole file, taken without waiting.
bool LockWholeFile(int descriptor, short type) {
  // Zeroed for two reasons: l_start and l_len of 0 reach to the end of the file however it grows,
  // and this kind of lock requires l_pid to be 0.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(descriptor, F_OFD_SETLK, &lock) == 0;
}

bool SameFile(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Removes the entry when it is a dead run's temporary file.
void RemoveIfDead(int directory, const char* name) {
  // O_NONBLOCK keeps a FIFO of such a name from hanging the sweep before its type is known.
  const int descriptor =
      openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    return;
  }
  struct stat opened {};
  struct stat named {};
  // Refused while a writer holds its lock; then the name must still be this file's.
  if (fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
      LockWholeFile(descriptor, F_RDLCK) &&
      fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named)) {
    unlinkat(directory, name, 0);
  }
  close(descriptor);
}

}  // namespace

std::optional<std::string> NewTemporaryKeyFileName(const std::string& directory) {
  std::array<unsigned char, kRandomBytes> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    return std::nullopt;
  }
  std::string name = directory + "/" + std::string(kPrefix);
  for (const unsigned char byte : random) {
    name.push_back(kHex[byte >> 4U]);
    name.push_back(kHex[byte & 0xFU]);
  }
  return name + std::string(kSuffix);
}

bool HoldTemporaryKeyFile(int descriptor, const std::string& path) {
  // Only a conflict, as with a sweep's read lock, gives up here; where locks are not supported the
  // name check alone decides.
  if (!LockWholeFile(descriptor, F_WRLCK) && (errno == EAGAIN || errno == EACCES)) {
    return false;
  }
  struct stat opened {};
  struct stat named {};
  return fstat(descriptor, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
         SameFile(opened, named);
}

void RemoveDeadRunsTemporaryKeyFiles(const std::string& directory) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) {
    return;
  }
  // Belongs to the listing: closedir closes it too.
  const int descriptor = dirfd(listing);
  while (const dirent* entry = readdir(listing)) {
    if (IsTemporaryKeyFileName(entry->d_name)) {
      RemoveIfDead(descriptor, entry->d_name);
    }
  }
  closedir(listing);
}
