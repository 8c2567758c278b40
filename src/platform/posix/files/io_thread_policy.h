// When this process's file handles may take I/O threads, and how many bytes
// bring one on: decided once a process. The policy is a file of its own, so
// that a benchmark can link another in its place (bench/CMakeLists.txt).
#pragma once

#include <cstdint>

struct IoThreadPolicy {
  // Whether a handle may take a thread at all: not when the process may run
  // on one processor only, where a thread could only take turns with the
  // caller (docs/performance.md).
  bool threads = true;
  // A reader whose file holds this many bytes ahead of its first read takes
  // its thread at that read, and a writer while such a reader reads ahead
  // takes its own at its first held-back write: a process that streams a
  // large file is given about as much to write. Any other handle takes its
  // thread once this many bytes have passed through it.
  std::uint64_t from = 0;
};

// This process's policy, decided at the first call.
const IoThreadPolicy& ProcessIoThreadPolicy() noexcept;
