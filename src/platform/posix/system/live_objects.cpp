// An open-addressing table of live addresses, the kind in their low bits: no lock, no allocation.
#include "system/live_objects.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace {

constexpr std::size_t kCapacity = 4096;  // a power of two, far more than a run holds
constexpr std::uintptr_t kKindBits = 0x7;
constexpr std::uintptr_t kEmpty = 0;
constexpr std::uintptr_t kRemoved = kKindBits + 1;  // no kind, an address never handed out

static_assert(alignof(std::max_align_t) > kKindBits);

std::array<std::atomic<std::uintptr_t>, kCapacity> entries{};

std::uintptr_t AddressOf(const void* object) { return reinterpret_cast<std::uintptr_t>(object); }

std::size_t HomeOf(std::uintptr_t address) {
  // Fibonacci hashing of the address above its alignment bits.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  return static_cast<std::size_t>(((address >> 4U) * kMultiplier) >> 52U) & (kCapacity - 1);
}

bool Enter(std::uintptr_t address, LiveKind kind) {
  const std::uintptr_t entry = address | static_cast<std::uintptr_t>(kind);
  for (std::size_t probe = 0, at = HomeOf(address); probe < kCapacity;
       ++probe, at = (at + 1) & (kCapacity - 1)) {
    std::uintptr_t seen = entries[at].load(std::memory_order_relaxed);
    while (seen == kEmpty || seen == kRemoved) {
      if (entries[at].compare_exchange_weak(seen, entry, std::memory_order_release,
                                            std::memory_order_relaxed)) {
        return true;
      }
    }
  }
  return false;
}

void Remove(std::uintptr_t address) {
  for (std::size_t probe = 0, at = HomeOf(address); probe < kCapacity;
       ++probe, at = (at + 1) & (kCapacity - 1)) {
    const std::uintptr_t seen = entries[at].load(std::memory_order_acquire);
    if (seen == kEmpty) {
      return;
    }
    if ((seen & ~kKindBits) == address) {
      entries[at].store(kRemoved, std::memory_order_release);
      return;
    }
  }
}

}  // namespace

void* NewLiveObject(std::size_t size, LiveKind kind) noexcept {
  void* memory = ::operator new(size, std::nothrow);
  if (memory != nullptr && !Enter(AddressOf(memory), kind)) {
    ::operator delete(memory);
    return nullptr;
  }
  return memory;
}

void DeleteLiveObject(void* object) noexcept {
  if (object == nullptr) {
    return;
  }
  Remove(AddressOf(object));
  ::operator delete(object);
}

bool IsLiveObject(const void* address, LiveKind kind) noexcept {
  const std::uintptr_t wanted = AddressOf(address);
  if (wanted == 0 || (wanted & kKindBits) != 0) {
    return false;
  }
  for (std::size_t probe = 0, at = HomeOf(wanted); probe < kCapacity;
       ++probe, at = (at + 1) & (kCapacity - 1)) {
    const std::uintptr_t seen = entries[at].load(std::memory_order_acquire);
    if (seen == kEmpty) {
      return false;
    }
    if ((seen & ~kKindBits) == wanted) {
      return (seen & kKindBits) == static_cast<std::uintptr_t>(kind);
    }
  }
  return false;
}
