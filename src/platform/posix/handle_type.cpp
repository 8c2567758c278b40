// GetFileType: what a file handle's descriptor stands for, in the
// platform's kinds. Regular files and block devices are disks, terminals
// and other character devices are character devices, FIFOs and sockets
// pipes. GetConsoleMode: whether it is a terminal, the console here.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "error_codes.h"
#include "file_object.h"
#include "posix_api.h"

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

BOOL GetConsoleMode(HANDLE handle, DWORD* mode) {
  FileObject* file = FileFromHandle(handle);
  if (file == nullptr || isatty(file->descriptor) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *mode = 0;
  return TRUE;
}
