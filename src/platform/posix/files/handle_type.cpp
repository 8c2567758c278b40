// GetFileType, GetConsoleMode and GetFileInformationByHandle(Ex) over fstat(2) and isatty(3).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "files/file_object.h"
#include "posix_api.h"
#include "system/error_codes.h"

// Answers questions about an open handle from what fstat or isatty says of its descriptor at the
// time of the call. The functions share no state and can be called in any order. Each resolves its
// handle through FileFromHandle first, so a bad handle is reported as ERROR_INVALID_HANDLE before
// any other argument is judged. Failures reach the caller through the last error, with errno
// translated where fstat refused.
DWORD GetFileType(HANDLE handle) {
  FileObject* file = FileFromHandle(handle);
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FILE_TYPE_UNKNOWN;
  }
  struct stat status {};
  if (fstat(file->descriptor, &status) != 0) {
    SetLastError(ErrorCodeFromErrno(errno));
    return FILE_TYPE_UNKNOWN;
  }
  if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
    return FILE_TYPE_DISK;
  }
  if (S_ISCHR(status.st_mode)) {
    return FILE_TYPE_CHAR;
  }
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
    return FILE_TYPE_PIPE;
  }
  // A kind of its own: unknown, with no error.
  SetLastError(ERROR_SUCCESS);
  return FILE_TYPE_UNKNOWN;
}

// Success itself is the answer that the handle is a terminal, since the mode is 0 for each of
// them. A bad handle and a descriptor that is no terminal end in the same error, and isatty's
// errno is not passed on.
BOOL GetConsoleMode(HANDLE handle, DWORD* mode) {
  FileObject* file = FileFromHandle(handle);
  if (file == nullptr || isatty(file->descriptor) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *mode = 0;
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION* information) {
  FileObject* file = FileFromHandle(handle);
  if (file == nullptr) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  if (information == nullptr) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  struct stat status {};
  if (fstat(file->descriptor, &status) != 0) {
    return FailWithErrno(errno);
  }
  *information = BY_HANDLE_FILE_INFORMATION{};
  information->dwFileAttributes =
      S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // The volume's 32 bits fold the device number's 64 in.
  const auto device = static_cast<std::uint64_t>(status.st_dev);
  // The cast keeps the low half after the fold: device 0x100000803 gives 0x803 ^ 0x1 = 0x802.
  information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32U));
  const auto size = static_cast<std::uint64_t>(status.st_size);
  // A size of 5 GiB is 0x140000000, so the high half is 1 and the low half 0x40000000.
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32U);
  information->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFU);
  information->nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
  const auto inode = static_cast<std::uint64_t>(status.st_ino);
  information->nFileIndexHigh = static_cast<DWORD>(inode >> 32U);
  information->nFileIndexLow = static_cast<DWORD>(inode & 0xFFFFFFFFU);
  return TRUE;
}

namespace {

// In 100 nanoseconds since the start of 1601.
LARGE_INTEGER PlatformTime(const struct timespec& time) {
  // 134774 days of 86400 seconds: 369 years with 89 leap days.
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  constexpr std::int64_t kUnitsPerSecond = 10000000;
  LARGE_INTEGER units{};
  // One and a half seconds into 1970 gives 11644473601 * 10000000 + 5000000 = 116444736015000000.
  // The division drops what is finer than 100 nanoseconds.
  units.QuadPart =
      (static_cast<std::int64_t>(time.tv_sec) + kSecondsFrom1601To1970) * kUnitsPerSecond +
      time.tv_nsec / 100;
  return units;
}

}  // namespace

BOOL GetFileInformationByHandleEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS information_class,
                                  void* information, DWORD length) {
  FileObject* file = FileFromHandle(handle);
  if (file == nullptr) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  // Only the basic class is answered. A longer buffer than the structure is accepted, and what
  // lies past the structure is left untouched.
  if (information_class != FileBasicInfo || information == nullptr ||
      length < sizeof(FILE_BASIC_INFO)) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  struct stat status {};
  if (fstat(file->descriptor, &status) != 0) {
    return FailWithErrno(errno);
  }
  auto* basic = static_cast<FILE_BASIC_INFO*>(information);
  *basic = FILE_BASIC_INFO{};
  basic->LastAccessTime = PlatformTime(status.st_atim);
  basic->LastWriteTime = PlatformTime(status.st_mtim);
  // st_ctim is the time of the inode's last change, not of its creation. No creation time is taken
  // from fstat, so that field stays zero.
  basic->ChangeTime = PlatformTime(status.st_ctim);
  basic->FileAttributes =
      S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  return TRUE;
}
