// ReadFile, WriteFile and CloseHandle over file descriptors and the
// handle's own buffer.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "error_codes.h"
#include "file_object.h"
#include "posix_api.h"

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

// Writes every byte, retrying short and interrupted writes, and counts
// what the file system took.
bool WriteEvery(FileObject& file, const unsigned char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t count = write(file.descriptor, data, length);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      FailWithErrno(errno);
      return false;
    }
    file.accepted += static_cast<std::uint64_t>(count);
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
  return WriteEvery(file, file.buffer.get(), pending);
}

// Whether the file is exactly as long as what the writer's writes put into
// it: a pseudo-file that drops what it is given, or another program that
// wrote into the file meanwhile, fails the close with ERROR_WRITE_FAULT.
bool HoldsWhatWasWritten(const FileObject& file) {
  struct stat information {};
  if (fstat(file.descriptor, &information) != 0) {
    return FailWithErrno(errno) != FALSE;
  }
  if (static_cast<std::uint64_t>(information.st_size) != file.accepted) {
    return FailWith(ERROR_WRITE_FAULT) != FALSE;
  }
  return true;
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
  if (file.buffer == nullptr || (file.pending == 0 && file.accepted < kWriteThroughLength)) {
    return WriteEvery(file, data, length);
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
  if (closed && file->checks_length && !HoldsWhatWasWritten(*file)) {
    closed = false;
  }
  if (close(file->descriptor) != 0 && closed) {
    closed = false;
    FailWithErrno(errno);
  }
  file->tag = 0;
  delete file;
  return closed ? TRUE : FALSE;
}
