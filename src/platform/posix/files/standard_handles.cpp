// GetStdHandle: 0 to 2 as unbuffered handles, never closed, so no file later takes their number.
#include <unistd.h>

#include <array>
#include <new>

#include "files/file_object.h"
#include "posix_api.h"
#include "system/error_codes.h"

namespace {

// One entry for each of the descriptors 0 to 2, null until it is first asked for. Later calls give
// the same object.
std::array<FileObject*, 3> standard_handles{};

}  // namespace

HANDLE GetStdHandle(DWORD which) {
  int descriptor = -1;
  if (which == STD_INPUT_HANDLE) {
    descriptor = STDIN_FILENO;
  } else if (which == STD_OUTPUT_HANDLE) {
    descriptor = STDOUT_FILENO;
  } else if (which == STD_ERROR_HANDLE) {
    descriptor = STDERR_FILENO;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // A reference into the array, so the object made below stays there for the next call. If the
  // allocation fails the entry stays null, and a later call tries again.
  FileObject*& handle = standard_handles.at(static_cast<std::size_t>(descriptor));
  if (handle == nullptr) {
    handle = new (std::nothrow) FileObject;
    if (handle == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return INVALID_HANDLE_VALUE;
    }
    handle->descriptor = descriptor;
    handle->readable = descriptor == STDIN_FILENO;
    handle->writable = descriptor != STDIN_FILENO;
    handle->standard = true;
  }
  return handle;
}
