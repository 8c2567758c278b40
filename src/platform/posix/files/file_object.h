// What a file handle stands for on this back end: a file descriptor, with a
// buffer of its own that reads ahead for a reader and writes behind for a
// writer, so that small pieces do not cost a system call each. A large
// file's handle then hands its reads or writes to an I/O thread of its own
// (overlapped_io.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/read_ahead.h"
#include "files/write_behind.h"
#include "posix_api.h"

struct FileObject {
  static constexpr std::size_t kBufferCapacity = std::size_t{256} * 1024;
  static constexpr std::uint32_t kTag = 0x46494c45;  // marks a live file object

  std::uint32_t tag = kTag;

  int descriptor = -1;
  bool readable = false;
  bool writable = false;
  std::unique_ptr<unsigned char[]> buffer;  // NOLINT(cppcoreguidelines-avoid-c-arrays)
  std::size_t window_begin = 0;             // unread bytes of a reader's buffer
  std::size_t window_end = 0;
  std::size_t pending = 0;      // unwritten bytes of a writer's buffer
  std::uint64_t delivered = 0;  // bytes a reader has taken from its file for the caller

  // The I/O thread's side of the handle, once it has one; the buffer is
  // then its own.
  bool reads_always_end = false;  // a regular file or a block device
  bool overlap_tried = false;
  std::unique_ptr<WriteBehind> write_behind;
  std::unique_ptr<ReadAhead> read_ahead;

  // A writer opened on an empty regular file writes in append mode, so that
  // none of its writes can land on bytes that another program wrote into the
  // file meanwhile, and its close checks that the file is as long as what
  // its writes put there.
  bool checks_length = false;
  std::uint64_t accepted = 0;  // bytes that the file system has taken

  // One of GetStdHandle's, which stays open for the process's life.
  bool standard = false;

  // A writer whose open made the file keeps the folder that holds it open,
  // so that flushing the file makes its new name durable too. -1 for a
  // file that was there already, or a folder that could not be opened
  // (folder_code then says why, or is ERROR_SUCCESS for one the user may
  // write in but not read, which no one can flush).
  int folder_descriptor = -1;
  DWORD folder_code = ERROR_SUCCESS;
};

// Bytes a writer writes through before it starts to hold writes back: the
// first writes to a file (a key-blob header, which is at most 2064 bytes)
// are refused at once if they are refused at all.
inline constexpr std::uint64_t kWriteThroughLength = 4096;

// The file object behind a handle, or null for a handle that is not one.
FileObject* FileFromHandle(HANDLE handle);
