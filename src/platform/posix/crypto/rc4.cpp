#include "crypto/rc4.h"

#include <openssl/crypto.h>
#if defined(VAULTPACK_RC4_ROUNDS)
#include <cpuid.h>
#endif

#include <bit>
#include <cstring>
#include <utility>

// Apply hands the whole length to the x86-64 assembly where it can run
// (rc4_x86_64.S: rounds of 16 that read three entries ahead rather than one,
// and single steps for the ends) and to ApplyPortable elsewhere.
//
// How ApplyPortable is shaped, and why (figures in docs/performance.md):
// - Eight keystream bytes are made per round and XORed into the data as one
//   64-bit word (memcpy for the unaligned load and store), so the data costs
//   one load and one store per eight bytes.
// - Each step reads the next S[i] before it writes its swap, so that read
//   never waits for the stores; in the rare case that j lands on the next i
//   (1 in 256) the value read is stale and the step mends it with the value
//   it has just stored there. The mend must stay a branch: as a conditional
//   move it would put a compare on the chain from one j to the next, which
//   costs a third of the speed (the build keeps GCC from turning it into one).
// - Rounds of eight start where i is a multiple of 8, so that the entries of a
//   round lie at fixed offsets from i and need no masking.

#if defined(VAULTPACK_RC4_ROUNDS)
// The whole of Apply in assembly (rc4_x86_64.S); needs SSE4.1.
extern "C" void vaultpack_rc4_apply(std::uint32_t* state, std::uint8_t* data, std::size_t length,
                                    std::uint32_t* i, std::uint32_t* j);
#endif

namespace {

constexpr std::uint32_t kMask = 255;

#if defined(VAULTPACK_RC4_ROUNDS)
// One CPUID, at the first use: the compiler's __builtin_cpu_supports sets
// itself up at every start with a dozen of them, about 0.04 ms of a run on
// a virtual machine, where each is a trip to the hypervisor.
bool RoundsRunHere() {
  static const bool supported = [] {
    unsigned int a = 0;
    unsigned int b = 0;
    unsigned int c = 0;
    unsigned int d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_SSE4_1) != 0;
  }();
  return supported;
}
#endif

// One step at entry at, whose value si was read ahead, reading entry next
// ahead; for the steps inside an aligned block of eight.
inline std::uint64_t StepAt(std::uint32_t* state, std::uint32_t at, std::uint32_t next,
                            std::uint32_t& j, std::uint32_t& si) {
  j = (j + si) & kMask;
  const std::uint32_t sj = state[j];
  std::uint32_t ahead = state[next];
  state[at] = sj;
  state[j] = si;
  const std::uint64_t keystream = state[(si + sj) & kMask];
  if (j == next) [[unlikely]] {
    ahead = si;
  }
  si = ahead;
  return keystream;
}

// One step at entry i, whose value si was read ahead: reads the next entry
// ahead into si, moves i on, and returns the keystream byte (0..255).
inline std::uint64_t Step(std::uint32_t* state, std::uint32_t& i, std::uint32_t& j,
                          std::uint32_t& si) {
  const std::uint32_t at = i;
  i = (at + 1) & kMask;
  return StepAt(state, at, i, j, si);
}

// Eight steps from entry i on; the keystream bytes in memory order.
inline std::uint64_t Word(std::uint32_t* state, std::uint32_t& i, std::uint32_t& j,
                          std::uint32_t& si) {
  const std::uint32_t at = i;
  const std::uint64_t b0 = StepAt(state, at, at + 1, j, si);
  const std::uint64_t b1 = StepAt(state, at + 1, at + 2, j, si);
  const std::uint64_t b2 = StepAt(state, at + 2, at + 3, j, si);
  const std::uint64_t b3 = StepAt(state, at + 3, at + 4, j, si);
  const std::uint64_t b4 = StepAt(state, at + 4, at + 5, j, si);
  const std::uint64_t b5 = StepAt(state, at + 5, at + 6, j, si);
  const std::uint64_t b6 = StepAt(state, at + 6, at + 7, j, si);
  i = (at + 8) & kMask;
  const std::uint64_t b7 = StepAt(state, at + 7, i, j, si);
  if constexpr (std::endian::native == std::endian::little) {
    return b0 | b1 << 8 | b2 << 16 | b3 << 24 | b4 << 32 | b5 << 40 | b6 << 48 | b7 << 56;
  } else {
    return b7 | b6 << 8 | b5 << 16 | b4 << 24 | b3 << 32 | b2 << 40 | b1 << 48 | b0 << 56;
  }
}

}  // namespace

Rc4::Rc4(std::span<const std::uint8_t> key) { Schedule(key); }

void Rc4::Schedule(std::span<const std::uint8_t> key) {
  i_ = 0;
  j_ = 0;
  for (std::uint32_t n = 0; n < 256; ++n) {
    state_[n] = n;
  }
  std::uint32_t j = 0;
  for (std::size_t n = 0; n < 256; ++n) {
    j = (j + state_[n] + key[n % key.size()]) & kMask;
    std::swap(state_[n], state_[j]);
  }
}

Rc4::~Rc4() {
  OPENSSL_cleanse(state_, sizeof state_);
  OPENSSL_cleanse(&i_, sizeof i_);
  OPENSSL_cleanse(&j_, sizeof j_);
}

void Rc4::ApplyPortable(std::uint8_t* data, std::size_t length) {
  // i and si here are the entry of the next step and its value.
  std::uint32_t i = (i_ + 1) & kMask;
  std::uint32_t j = j_;
  std::uint32_t si = state_[i];
  // Single steps until i starts an aligned block of eight.
  for (; length > 0 && (i & 7U) != 0; --length) {
    *data++ ^= static_cast<std::uint8_t>(Step(state_, i, j, si));
  }
  while (length >= 8) {
    const std::uint64_t keystream = Word(state_, i, j, si);
    std::uint64_t word = 0;
    std::memcpy(&word, data, sizeof word);
    word ^= keystream;
    std::memcpy(data, &word, sizeof word);
    data += 8;
    length -= 8;
  }
  for (; length > 0; --length) {
    *data++ ^= static_cast<std::uint8_t>(Step(state_, i, j, si));
  }
  i_ = (i - 1) & kMask;
  j_ = j;
}

void Rc4::Apply(std::uint8_t* data, std::size_t length) {
#if defined(VAULTPACK_RC4_ROUNDS)
  if (RoundsRunHere()) {
    vaultpack_rc4_apply(state_, data, length, &i_, &j_);
    return;
  }
#endif
  ApplyPortable(data, length);
}
