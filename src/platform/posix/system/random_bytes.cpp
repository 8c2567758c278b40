// The tools need a few random bytes a run (a session key, the wrapping's
// padding). libcrypto's generator would first be set up for them, fetching
// its algorithms from a provider and seeding itself from this same kernel
// source, which cost about a millisecond of every such run.
#include "system/random_bytes.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>

bool FillWithRandomBytes(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t count = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      std::ranges::fill(bytes, std::uint8_t{0});
      return false;
    }
    filled += static_cast<std::size_t>(count);
  }
  return true;
}
