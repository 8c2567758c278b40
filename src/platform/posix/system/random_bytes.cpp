// Random bytes from the kernel, libcrypto's too: its own generator costs a run a millisecond.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "system/random_bytes.h"

#include <openssl/rand.h>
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

namespace {

int LibraryBytes(unsigned char* bytes, int count) {
  return count >= 0 && FillWithRandomBytes(
                           std::span<std::uint8_t>(bytes, static_cast<std::size_t>(count)))
             ? 1
             : 0;
}

// The kernel's generator needs nothing added or seeded from here.
int IgnoreSeed(const void* /*bytes*/, int /*count*/) { return 1; }
int IgnoreAdd(const void* /*bytes*/, int /*count*/, double /*entropy*/) { return 1; }
int Ready() { return 1; }

const RAND_METHOD kKernelRandom = {IgnoreSeed, LibraryBytes, nullptr,
                                   IgnoreAdd,  LibraryBytes, Ready};

}  // namespace

bool ServeLibraryRandomFromKernel() {
  static const bool served = RAND_set_rand_method(&kKernelRandom) == 1;
  return served;
}
