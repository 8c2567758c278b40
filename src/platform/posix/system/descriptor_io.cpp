#include "system/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

#include "system/error_codes.h"

DWORD ReadFromDescriptor(int descriptor, void* data, std::size_t length, std::size_t& count) {
  count = 0;
  for (;;) {
    const ssize_t got = read(descriptor, data, length);
    if (got >= 0) {
      count = static_cast<std::size_t>(got);
      return ERROR_SUCCESS;
    }
    if (errno != EINTR) {
      return ErrorCodeFromErrno(errno);
    }
  }
}

DWORD WriteToDescriptor(int descriptor, const void* data, std::size_t length,
                        std::size_t& written) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  written = 0;
  while (written < length) {
    const ssize_t count = write(descriptor, bytes + written, length - written);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return ErrorCodeFromErrno(errno);
    }
    if (count == 0) {
      // A descriptor that takes nothing and reports no error would loop for ever.
      return ERROR_WRITE_FAULT;
    }
    written += static_cast<std::size_t>(count);
  }
  return ERROR_SUCCESS;
}

DWORD SyncDescriptor(int descriptor) {
  while (fsync(descriptor) != 0) {
    if (errno != EINTR) {
      return ErrorCodeFromErrno(errno);
    }
  }
  return ERROR_SUCCESS;
}
