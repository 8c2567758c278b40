// When a file handle hands its system calls to an I/O thread of its own:
// once as many bytes as kOverlapFrom have passed through it, so that a
// small file never takes a thread, while a large one has its kernel copies
// done beside the caller's cipher. Below that, and in a build with
// VAULTPACK_SINGLE_THREADED_FILES, the handle makes every call itself.
#pragma once

#include <cstdint>

#include "files/file_object.h"

#if defined(VAULTPACK_SINGLE_THREADED_FILES)
inline constexpr bool kOverlappedFiles = false;
#else
inline constexpr bool kOverlappedFiles = true;
#endif

// 2 MiB: a run that took its threads from the first byte on was slower
// than one without them on a 1 MiB file and faster from 2 MiB on
// (docs/performance.md). A build for measuring may set another.
#if defined(VAULTPACK_OVERLAP_FROM)
inline constexpr std::uint64_t kOverlapFrom = VAULTPACK_OVERLAP_FROM;
#else
inline constexpr std::uint64_t kOverlapFrom = std::uint64_t{2} * 1024 * 1024;
#endif

// For a writer whose buffer is full: starts writing behind, with that
// buffer as the thread's first write, once the handle has taken
// kOverlapFrom bytes. False when it does not, or cannot: the writer then
// writes the buffer out itself, as it does below kOverlapFrom.
bool StartWritingBehind(FileObject& file) noexcept;

// For a reader whose buffer is used up: starts reading ahead once the
// handle has given kOverlapFrom bytes, on a regular file or a block device
// (whose reads always end). False when it does not, or cannot: the reader
// then reads for itself.
bool StartReadingAhead(FileObject& file) noexcept;
