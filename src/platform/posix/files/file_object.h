// What a file handle stands for on this back end: a file descriptor, with a
// buffer of its own that reads ahead for a reader and writes behind for a
// writer, so that small pieces do not cost a system call each. A large
// file's handle then hands its reads or writes to an I/O thread of its own
// (kOverlapFrom).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/read_ahead.h"
#include "files/write_behind.h"
#include "posix_api.h"
#include "system/live_objects.h"

struct FileObject : LiveObject<LiveKind::kFile> {
  static constexpr std::size_t kBufferCapacity = std::size_t{256} * 1024;

  FileObject() = default;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;
  // The buffer may have held plaintext. Only the part that held bytes is
  // cleared: clearing the rest would map in pages that were never used
  // (three handles' 256 KiB cost a small file's run a fifth more).
  ~FileObject() {
    if (buffer != nullptr) {
      SecureZeroMemory(buffer.get(), buffer_held);
    }
  }

  int descriptor = -1;
  bool readable = false;
  bool writable = false;
  std::unique_ptr<unsigned char[]> buffer;
  std::size_t buffer_held = 0;   // how much of the buffer has held bytes
  std::size_t window_begin = 0;  // unread bytes of a reader's buffer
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
  // so that flushing the file makes its new name durable too; -1 for a
  // file that was there already. Where that folder could not be opened,
  // the flush syncs the file's whole file system instead.
  int folder_descriptor = -1;
  bool syncs_file_system = false;
};

// How many bytes make a large file, whose handle takes an I/O thread (the
// rules in io_thread_policy.h). A small file never takes a thread; a large
// one has its kernel copies done beside the caller's cipher. Threads from
// the first byte on made a 1 MiB run slower than one without them and a
// 2 MiB run faster (docs/performance.md).
inline constexpr std::uint64_t kOverlapFrom = std::uint64_t{2} * 1024 * 1024;

// Bytes a writer writes through before it starts to hold writes back: the
// first writes to a file (a key-blob header, which is at most 2064 bytes)
// are refused at once if they are refused at all.
inline constexpr std::uint64_t kWriteThroughLength = 4096;

// The file object behind a handle, or null for a handle that is not a live
// one.
inline FileObject* FileFromHandle(HANDLE handle) {
  return LiveObjectAt<FileObject, LiveKind::kFile>(handle);
}

// Writes out every byte that a writer holds back, in its buffer or in its
// I/O thread's slots (the thread stays for later writes), so that the file
// holds them all; accepted gets every byte that the file system has taken
// from the handle, its thread's included. ERROR_SUCCESS, or the code of a
// refused write that was not reported before; it is not reported again.
DWORD WriteOutHeldBytes(FileObject& file, std::uint64_t& accepted) noexcept;
