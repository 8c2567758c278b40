// ReadFile, WriteFile, FlushFileBuffers and CloseHandle over file
// descriptors and the handle's own buffer, or its I/O thread once it has
// one.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "files/file_object.h"
#include "files/io_thread_policy.h"
#include "posix_api.h"
#include "system/descriptor_io.h"
#include "system/error_codes.h"

namespace {

// Writes every byte and counts what the file system took.
DWORD WriteEvery(FileObject& file, const unsigned char* data, std::size_t length) {
  std::size_t written = 0;
  const DWORD code = WriteToDescriptor(file.descriptor, data, length, written);
  file.accepted += written;
  return code;
}

// Writes out what a writer's buffer holds. After a failure the bytes are
// dropped: the failure has been reported where it happened, and is not
// reported again at the close.
DWORD FlushPending(FileObject& file) {
  const std::size_t pending = file.pending;
  file.pending = 0;
  return WriteEvery(file, file.buffer.get(), pending);
}

// Whether the file is exactly as long as what the writer's writes put into
// it (accepted bytes): a pseudo-file that drops what it is given, or
// another program that wrote into the file meanwhile, fails the flush or
// the close with ERROR_WRITE_FAULT.
DWORD CheckHoldsWhatWasWritten(const FileObject& file, std::uint64_t accepted) {
  struct stat information {};
  if (fstat(file.descriptor, &information) != 0) {
    return ErrorCodeFromErrno(errno);
  }
  return static_cast<std::uint64_t>(information.st_size) == accepted ? ERROR_SUCCESS
                                                                     : ERROR_WRITE_FAULT;
}

// Whether the handle should try its I/O thread now, when due says that it
// is time; each handle tries once, and goes on alone when the thread or its
// memory cannot be had.
bool TryThreadNow(FileObject& file, bool due) {
  if (!due || file.overlap_tried || file.buffer == nullptr || !ProcessIoThreadPolicy().threads) {
    return false;
  }
  file.overlap_tried = true;
  return true;
}

// For a writer about to take length more bytes: starts writing behind once
// they bring it to the policy's bytes, or at once while a reader of the
// process reads ahead of a large file, with its buffer and what it holds as
// the slot it goes on filling.
bool StartWritingBehind(FileObject& file, std::size_t length) {
  const bool due = file.accepted + file.pending + length >= ProcessIoThreadPolicy().from ||
                   ReadAhead::AnyReadsAhead();
  if (!TryThreadNow(file, due)) {
    return false;
  }
  file.write_behind =
      WriteBehind::Start(file.descriptor, file.buffer, FileObject::kBufferCapacity, file.pending);
  if (file.write_behind == nullptr) {
    return false;
  }
  file.pending = 0;
  return true;
}

// Whether a reader that has given nothing yet stands before at least bytes
// of a regular file.
bool HoldsAhead(const FileObject& file, std::uint64_t bytes) {
  struct stat information {};
  if (!file.reads_always_end || fstat(file.descriptor, &information) != 0 ||
      !S_ISREG(information.st_mode)) {
    return false;
  }
  const off_t position = lseek(file.descriptor, 0, SEEK_CUR);
  return position >= 0 && information.st_size >= position &&
         static_cast<std::uint64_t>(information.st_size - position) >= bytes;
}

// For a reader whose buffer is used up after it has given the policy's
// bytes: starts reading ahead, the thread reading the next buffer.
bool StartReadingAhead(FileObject& file) {
  if (!TryThreadNow(file, file.delivered > 0 && file.delivered >= ProcessIoThreadPolicy().from)) {
    return false;
  }
  file.read_ahead = ReadAhead::Start(file.descriptor, file.buffer, FileObject::kBufferCapacity,
                                     !file.reads_always_end, 0);
  return file.read_ahead != nullptr;
}

// For a reader before a large file whose first read has just filled its
// buffer: starts reading ahead with those bytes as the first slot, so that
// the thread reads the next buffer while the caller takes them, and the
// caller never waits for the thread to start.
bool StartReadingAheadOfFirstBuffer(FileObject& file) {
  if (!TryThreadNow(file, true)) {
    return false;
  }
  file.read_ahead = ReadAhead::Start(file.descriptor, file.buffer, FileObject::kBufferCapacity,
                                     false, file.window_end);
  if (file.read_ahead == nullptr) {
    return false;
  }
  file.window_end = 0;
  return true;
}

// Flushes the file, and the new name of a file that the handle's open
// made: its folder, or the whole file system where the folder could not be
// opened.
DWORD SyncFileAndFolder(const FileObject& file) {
  if (const DWORD code = SyncDescriptor(file.descriptor); code != ERROR_SUCCESS) {
    return code;
  }
  if (file.folder_descriptor >= 0) {
    return SyncDescriptor(file.folder_descriptor);
  }
  return file.syncs_file_system && syncfs(file.descriptor) != 0 ? ErrorCodeFromErrno(errno)
                                                                : ERROR_SUCCESS;
}

DWORD ReadBuffered(FileObject& file, unsigned char* data, std::size_t wanted, std::size_t& got) {
  while (got < wanted) {
    if (file.read_ahead != nullptr) {
      return file.read_ahead->Read(data, wanted, got);
    }
    if (file.window_begin == file.window_end) {
      // A pipe's or a device's read gives what it holds at the moment, as
      // the platform's ReadFile of one does, and never waits for more once
      // it has bytes.
      if (got != 0 && !file.reads_always_end) {
        return ERROR_SUCCESS;
      }
      const std::size_t remaining = wanted - got;
      const bool direct = file.buffer == nullptr || remaining >= FileObject::kBufferCapacity;
      if (!direct && StartReadingAhead(file)) {
        continue;
      }
      const bool first_of_large = !direct && file.delivered == 0 && !file.overlap_tried &&
                                  ProcessIoThreadPolicy().threads &&
                                  HoldsAhead(file, ProcessIoThreadPolicy().from);
      unsigned char* target = direct ? data + got : file.buffer.get();
      std::size_t count = 0;
      const DWORD code = ReadFromDescriptor(
          file.descriptor, target, direct ? remaining : FileObject::kBufferCapacity, count);
      if (code != ERROR_SUCCESS || count == 0) {
        return code;
      }
      if (direct) {
        got += count;
        file.delivered += count;
        continue;
      }
      file.window_begin = 0;
      file.window_end = count;
      file.buffer_held = std::max(file.buffer_held, count);
      if (first_of_large && count == FileObject::kBufferCapacity &&
          StartReadingAheadOfFirstBuffer(file)) {
        continue;
      }
    }
    const std::size_t take = std::min(wanted - got, file.window_end - file.window_begin);
    std::memcpy(data + got, file.buffer.get() + file.window_begin, take);
    file.window_begin += take;
    got += take;
    file.delivered += take;
  }
  return ERROR_SUCCESS;
}

DWORD WriteBuffered(FileObject& file, const unsigned char* data, std::size_t length) {
  if (file.write_behind != nullptr) {
    return file.write_behind->Write(data, length);
  }
  if (file.buffer == nullptr || (file.pending == 0 && file.accepted < kWriteThroughLength)) {
    return WriteEvery(file, data, length);
  }
  if (StartWritingBehind(file, length)) {
    return file.write_behind->Write(data, length);
  }
  while (length > 0) {
    const std::size_t take = std::min(length, FileObject::kBufferCapacity - file.pending);
    std::memcpy(file.buffer.get() + file.pending, data, take);
    file.pending += take;
    file.buffer_held = std::max(file.buffer_held, file.pending);
    data += take;
    length -= take;
    if (file.pending == FileObject::kBufferCapacity) {
      if (const DWORD code = FlushPending(file); code != ERROR_SUCCESS) {
        return code;
      }
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace

DWORD WriteOutHeldBytes(FileObject& file, std::uint64_t& accepted) noexcept {
  DWORD code = ERROR_SUCCESS;
  std::uint64_t written_behind = 0;
  if (file.write_behind != nullptr) {
    code = file.write_behind->Drain(written_behind);
  } else if (file.pending != 0) {
    code = FlushPending(file);
  }
  accepted = file.accepted + written_behind;
  return code;
}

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
  if (const DWORD code = ReadBuffered(*file, static_cast<unsigned char*>(buffer), to_read, got);
      code != ERROR_SUCCESS) {
    return FailWith(code);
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
  if (const DWORD code = WriteBuffered(*file, static_cast<const unsigned char*>(buffer), to_write);
      code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  if (written != nullptr) {
    *written = to_write;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  FileObject* file = FileFromHandle(handle);
  if (file == nullptr) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  if (!file->writable) {
    return FailWith(ERROR_ACCESS_DENIED);
  }
  // A failure found here is not reported again at the close.
  std::uint64_t accepted = 0;
  DWORD code = WriteOutHeldBytes(*file, accepted);
  if (code == ERROR_SUCCESS && file->checks_length) {
    code = CheckHoldsWhatWasWritten(*file, accepted);
    file->checks_length = code == ERROR_SUCCESS;
  }
  if (code == ERROR_SUCCESS) {
    code = SyncFileAndFolder(*file);
  }
  return code == ERROR_SUCCESS ? TRUE : FailWith(code);
}

BOOL CloseHandle(HANDLE handle) {
  FileObject* file = FileFromHandle(handle);
  if (file == nullptr) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  // A standard handle writes through, and its descriptor stays.
  if (file->standard) {
    return TRUE;
  }
  DWORD code = ERROR_SUCCESS;
  if (file->write_behind != nullptr) {
    code = file->write_behind->Finish(file->accepted);
  } else if (file->writable && file->pending != 0) {
    code = FlushPending(*file);
  }
  // No thread may use the descriptor once it is closed.
  file->write_behind.reset();
  file->read_ahead.reset();
  if (code == ERROR_SUCCESS && file->checks_length) {
    code = CheckHoldsWhatWasWritten(*file, file->accepted);
  }
  if (close(file->descriptor) != 0 && code == ERROR_SUCCESS) {
    code = ErrorCodeFromErrno(errno);
  }
  if (file->folder_descriptor >= 0) {
    close(file->folder_descriptor);
  }
  delete file;
  return code == ERROR_SUCCESS ? TRUE : FailWith(code);
}
