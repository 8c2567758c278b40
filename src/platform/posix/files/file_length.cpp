// GetFileSizeEx and GetFileAttributesExW: a block device as long as it holds, a folder as none.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "files/file_object.h"
#include "posix_api.h"
#include "system/error_codes.h"
#include "system/native_path.h"

namespace {

// A device's from its size, asked without seeking: an I/O thread's position never moves.
DWORD LengthBehind(int descriptor, const struct stat& information, std::int64_t& length) {
  if (!S_ISBLK(information.st_mode)) {
    length = information.st_size;
    return ERROR_SUCCESS;
  }
  std::uint64_t end = 0;
  if (ioctl(descriptor, BLKGETSIZE64, &end) != 0) {
    return ErrorCodeFromErrno(errno);
  }
  length = static_cast<std::int64_t>(end);
  return ERROR_SUCCESS;
}

// 0 when it cannot be opened; a writer that opens it measures it again through its own handle.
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
  // A writer's held bytes go out first, as the platform's cache counts them; a refusal is said
  // here.
  std::uint64_t accepted = 0;
  if (const DWORD code = file->writable ? WriteOutHeldBytes(*file, accepted) : ERROR_SUCCESS;
      code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  if (fstat(file->descriptor, &information) != 0) {
    return FailWithErrno(errno);
  }
  std::int64_t length = 0;
  if (const DWORD code = LengthBehind(file->descriptor, information, length);
      code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  size->QuadPart = length;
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
