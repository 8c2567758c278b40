// What a file handle stands for on this back end: a file descriptor, with a
// buffer of its own that reads ahead for a reader and writes behind for a
// writer, so that small pieces do not cost a system call each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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
  std::size_t pending = 0;  // unwritten bytes of a writer's buffer
};

// The file object behind a handle, or null for a handle that is not one.
FileObject* FileFromHandle(HANDLE handle);
