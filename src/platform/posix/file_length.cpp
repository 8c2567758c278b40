// GetFileSizeEx and GetFileAttributesExW: the length of a file, measured as
// the platform measures it. A block device has the length of what it holds
// (its size as a file is 0); a folder has none.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "error_codes.h"
#include "file_object.h"
#include "native_path.h"
#include "posix_api.h"

namespace {

// The length behind an open descriptor: a device's by seeking to its end,
// and back to where the descriptor stood; anything else's from its status.
DWORD LengthBehind(int descriptor, const struct stat& information, std::int64_t& length) {
  if (!S_ISBLK(information.st_mode)) {
    length = information.st_size;
    return ERROR_SUCCESS;
  }
  const off_t position = lseek(descriptor, 0, SEEK_CUR);
  const off_t end = position < 0 ? -1 : lseek(descriptor, 0, SEEK_END);
  if (end < 0 || lseek(descriptor, position, SEEK_SET) < 0) {
    return ErrorCodeFromErrno(errno);
  }
  length = end;
  return ERROR_SUCCESS;
}

// A block device named by a path, opened only to be measured. One that
// cannot be opened counts as 0 here; a writer that opens it measures it
// again through its own handle.
std::int64_t DeviceLength(const char* path) {
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    return 0;
  }
  struct stat information {};
  std::int64_t length = 0;
  if (fstat(descriptor, &information) != 0 ||
      LengthBehind(descriptor, information, length) != ERROR_SUCCESS) {
    length = 0;
  }
  close(descriptor);
  return length;
}

}  // namespace

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
  FileObject* file = FileFromHandle(handle);
  if (file == nullptr) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  struct stat information {};
  if (size == nullptr) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  if (fstat(file->descriptor, &information) != 0) {
    return FailWithErrno(errno);
  }
  std::int64_t length = 0;
  if (const DWORD code = LengthBehind(file->descriptor, information, length);
      code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  size->QuadPart = length + static_cast<std::int64_t>(file->pending);
  return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, void* information) {
  if (name == nullptr || information == nullptr || level != GetFileExInfoStandard) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  NativePath path;
  if (const DWORD code = path.Take(name); code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  struct stat status {};
  if (stat(path.Get(), &status) != 0) {
    return FailWith(errno == ENOENT ? MissingFileCode(path.Get()) : ErrorCodeFromErrno(errno));
  }
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
  *data = WIN32_FILE_ATTRIBUTE_DATA{};
  // A folder has no size of its own, as on the platform.
  const bool folder = S_ISDIR(status.st_mode);
  data->dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  std::uint64_t size = 0;
  if (S_ISBLK(status.st_mode)) {
    size = static_cast<std::uint64_t>(DeviceLength(path.Get()));
  } else if (!folder) {
    size = static_cast<std::uint64_t>(status.st_size);
  }
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32U);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFU);
  return TRUE;
}
