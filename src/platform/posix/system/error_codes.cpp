#include "system/error_codes.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "system/native_path.h"

DWORD ErrorCodeFromErrno(int error_number) {
  switch (error_number) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case ETXTBSY:
    case EAGAIN:
      return ERROR_SHARING_VIOLATION;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case ELOOP:
      return ERROR_CANT_RESOLVE_FILENAME;
    case EIO:
      return ERROR_IO_DEVICE;
    case EPIPE:
      return ERROR_NO_DATA;
    default:
      return ERROR_GEN_FAILURE;
  }
}

DWORD MissingFileCode(const char* path) {
  if (std::strchr(path, '/') == nullptr) {
    return ERROR_FILE_NOT_FOUND;
  }
  // The folder's name, copied into a fixed buffer: nothing is allocated.
  std::array<char, PATH_MAX> folder{};
  if (!FolderOfPath(path, folder)) {
    return ERROR_PATH_NOT_FOUND;
  }
  struct stat information {};
  const bool folder_exists = stat(folder.data(), &information) == 0 && S_ISDIR(information.st_mode);
  return folder_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

BOOL FailWithErrno(int error_number) { return FailWith(ErrorCodeFromErrno(error_number)); }

BOOL FailWith(DWORD code) {
  SetLastError(code);
  return FALSE;
}
