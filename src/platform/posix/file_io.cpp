// ReadFile, WriteFile, CloseHandle and the size queries over file
// descriptors and the handle's own buffer.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "error_codes.h"
#include "file_object.h"
#include "posix_api.h"
#include "utf_text.h"

namespace {

// One read(2), retried when interrupted; -1 with errno on failure.
ssize_t ReadSome(int descriptor, unsigned char* data, std::size_t length) {
  for (;;) {
    const ssize_t count = read(descriptor, data, length);
    if (count >= 0 || errno != EINTR) {
      return count;
    }
  }
}

// Writes every byte, retrying short and interrupted writes.
bool WriteEvery(int descriptor, const unsigned char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t count = write(descriptor, data, length);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      FailWithErrno(errno);
      return false;
    }
    data += count;
    length -= static_cast<std::size_t>(count);
  }
  return true;
}

// Writes out what a writer's buffer holds. After a failure the bytes are
// dropped: the failure has been reported where it happened, and is not
// reported again at the close.
bool FlushPending(FileObject& file) {
  const std::size_t pending = file.pending;
  file.pending = 0;
  return WriteEvery(file.descriptor, file.buffer.get(), pending);
}

bool ReadBuffered(FileObject& file, unsigned char* data, std::size_t wanted, std::size_t& got) {
  while (got < wanted) {
    if (file.window_begin == file.window_end) {
      const std::size_t remaining = wanted - got;
      const bool direct = file.buffer == nullptr || remaining >= FileObject::kBufferCapacity;
      unsigned char* target = direct ? data + got : file.buffer.get();
      const ssize_t count =
          ReadSome(file.descriptor, target, direct ? remaining : FileObject::kBufferCapacity);
      if (count < 0) {
        FailWithErrno(errno);
        return false;
      }
      if (count == 0) {
        return true;
      }
      if (direct) {
        got += static_cast<std::size_t>(count);
        continue;
      }
      file.window_begin = 0;
      file.window_end = static_cast<std::size_t>(count);
    }
    const std::size_t take = std::min(wanted - got, file.window_end - file.window_begin);
    std::memcpy(data + got, file.buffer.get() + file.window_begin, take);
    file.window_begin += take;
    got += take;
  }
  return true;
}

bool WriteBuffered(FileObject& file, const unsigned char* data, std::size_t length) {
  if (file.buffer == nullptr) {
    return WriteEvery(file.descriptor, data, length);
  }
  while (length > 0) {
    const std::size_t take = std::min(length, FileObject::kBufferCapacity - file.pending);
    std::memcpy(file.buffer.get() + file.pending, data, take);
    file.pending += take;
    data += take;
    length -= take;
    if (file.pending == FileObject::kBufferCapacity && !FlushPending(file)) {
      return false;
    }
  }
  return true;
}

}  // namespace

BOOL ReadFile(HANDLE handle, void* buffer, DWORD to_read, DWORD* read, OVERLAPPED* /*overlapped*/) {
  FileObject* file = FileFromHandle(handle);
  if (read != nullptr) {
    *read = 0;
  }
  if (file == nullptr) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  if (!file->readable) {
    return FailWith(ERROR_ACCESS_DENIED);
  }
  if (read == nullptr || (buffer == nullptr && to_read != 0)) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  std::size_t got = 0;
  if (!ReadBuffered(*file, static_cast<unsigned char*>(buffer), to_read, got)) {
    return FALSE;
  }
  *read = static_cast<DWORD>(got);
  return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD to_write, DWORD* written,
               OVERLAPPED* /*overlapped*/) {
  FileObject* file = FileFromHandle(handle);
  if (written != nullptr) {
    *written = 0;
  }
  if (file == nullptr) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  if (!file->writable) {
    return FailWith(ERROR_ACCESS_DENIED);
  }
  if (buffer == nullptr && to_write != 0) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  if (!WriteBuffered(*file, static_cast<const unsigned char*>(buffer), to_write)) {
    return FALSE;
  }
  if (written != nullptr) {
    *written = to_write;
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  FileObject* file = FileFromHandle(handle);
  if (file == nullptr) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  bool closed = !file->writable || file->pending == 0 || FlushPending(*file);
  if (close(file->descriptor) != 0 && closed) {
    closed = false;
    FailWithErrno(errno);
  }
  file->tag = 0;
  delete file;
  return closed ? TRUE : FALSE;
}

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
  size->QuadPart =
      static_cast<std::int64_t>(information.st_size) + static_cast<std::int64_t>(file->pending);
  return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, void* information) {
  if (name == nullptr || information == nullptr || level != GetFileExInfoStandard) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  const std::string path = EncodeUtf8Lossless(name);
  struct stat status {};
  if (path.empty()) {
    return FailWith(ERROR_PATH_NOT_FOUND);
  }
  if (stat(path.c_str(), &status) != 0) {
    return FailWith(errno == ENOENT ? MissingFileCode(path) : ErrorCodeFromErrno(errno));
  }
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
  *data = WIN32_FILE_ATTRIBUTE_DATA{};
  // A folder has no size of its own, as on the platform.
  const bool folder = S_ISDIR(status.st_mode);
  data->dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  const auto size = folder ? 0U : static_cast<std::uint64_t>(status.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32U);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFU);
  return TRUE;
}
