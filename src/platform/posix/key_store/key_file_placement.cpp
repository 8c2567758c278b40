#include "key_store/key_file_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "key_store/temporary_key_file.h"
#include "system/descriptor_io.h"
#include "system/error_codes.h"

namespace {

constexpr mode_t kPrivateFile = 0600;
// For a name a store removing dead runs' files took from under its writer.
constexpr int kTemporaryNameAttempts = 4;

// For the user alone whatever the umask, and on disk.
DWORD WriteAndFlush(int descriptor, std::string_view contents) {
  if (fchmod(descriptor, kPrivateFile) != 0) {
    return ErrorCodeFromErrno(errno);
  }
  std::size_t written = 0;
  if (const DWORD code = WriteToDescriptor(descriptor, contents.data(), contents.size(), written);
      code != ERROR_SUCCESS) {
    return code;
  }
  return fsync(descriptor) == 0 ? ERROR_SUCCESS : ErrorCodeFromErrno(errno);
}

void SyncDirectory(const std::string& directory) {
  const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) {
    fsync(descriptor);
    close(descriptor);
  }
}

// Through /proc, else the descriptor itself (CAP_DAC_READ_SEARCH); linkat never replaces a name.
DWORD LinkUnnamedFile(int descriptor, const std::string& path) {
  const std::string by_proc = "/proc/self/fd/" + std::to_string(descriptor);
  if (linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return ERROR_SUCCESS;
  }
  if (errno == ENOENT && linkat(descriptor, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
    return ERROR_SUCCESS;
  }
  return ErrorCodeFromErrno(errno);
}

// Held locked by this writer from its making until it is gone again.
DWORD PlaceThroughTemporaryName(const std::string& directory, const std::string& path,
                                std::string_view contents) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::optional<std::string> temporary = NewTemporaryKeyFileName(directory);
    if (!temporary.has_value()) {
      return NTE_FAIL;
    }
    const int descriptor = open(temporary->c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
    if (descriptor < 0) {
      return ErrorCodeFromErrno(errno);
    }
    if (!HoldTemporaryKeyFile(descriptor, *temporary)) {
      close(descriptor);
      continue;
    }
    DWORD code = WriteAndFlush(descriptor, contents);
    if (code == ERROR_SUCCESS && link(temporary->c_str(), path.c_str()) != 0) {
      code = ErrorCodeFromErrno(errno);
    }
    // The name goes before the lock does, with the close.
    unlink(temporary->c_str());
    close(descriptor);
    return code;
  }
  return NTE_FAIL;
}

}  // namespace

DWORD PlaceKeyFile(const std::string& directory, std::string_view contents) {
  RemoveDeadRunsTemporaryKeyFiles(directory);
  const std::string path = directory + "/" + kExchangeKeyFileName;
  DWORD code = ERROR_SUCCESS;
  const int descriptor = open(directory.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, kPrivateFile);
  if (descriptor >= 0) {
    code = WriteAndFlush(descriptor, contents);
    if (code == ERROR_SUCCESS) {
      code = LinkUnnamedFile(descriptor, path);
    }
    // Flushed before it was linked: nothing of it can be lost at the close.
    close(descriptor);
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    code = PlaceThroughTemporaryName(directory, path, contents);
  } else {
    code = ErrorCodeFromErrno(errno);
  }
  if (code == ERROR_SUCCESS) {
    SyncDirectory(directory);
  }
  return code;
}
