// The file layer's I/O thread policy for the benchmark's variants of the
// tools, linked in place of the layer's own (src/platform/posix/files/
// io_thread_policy.cpp). VAULTPACK_BENCH_IO_THREADS unset or empty: no
// handle takes a thread, the single-threaded layer. A number N: every
// handle whose file holds N bytes ahead of its first read, or that has
// passed N bytes, takes its thread, whatever the processors (0: from the
// first byte on).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/io_thread_policy.h"

namespace {

IoThreadPolicy PolicyFromEnvironment() {
  const char* value = std::getenv("VAULTPACK_BENCH_IO_THREADS");
  if (value == nullptr || *value == '\0') {
    return {false, 0};
  }
  return {true, std::stoull(value)};
}

}  // namespace

const IoThreadPolicy& ProcessIoThreadPolicy() noexcept {
  static const IoThreadPolicy policy = PolicyFromEnvironment();
  return policy;
}
