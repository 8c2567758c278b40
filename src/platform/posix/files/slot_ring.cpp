#include "files/slot_ring.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <new>
#include <utility>

namespace {

// What the thread's calls need, with room for a sanitizer's own frames.
constexpr std::size_t kStackSize = std::size_t{128} * 1024;

// The processors that the calling thread may use besides the one it runs
// on; false when there are none or the system does not say.
bool OtherProcessors(cpu_set_t& others) {
  CPU_ZERO(&others);
  const int here = sched_getcpu();
  if (here < 0 || sched_getaffinity(0, sizeof others, &others) != 0) {
    return false;
  }
  CPU_CLR(here, &others);
  return CPU_COUNT(&others) > 0;
}

// Starts body(argument) on a thread with every signal blocked and a small
// stack, named before this returns. Where the process may use other
// processors than the caller's, the thread runs on those: a woken thread
// is often placed beside the thread that woke it, and there its system
// calls came between the caller's pieces, which then waited for them
// (docs/performance.md).
bool StartThread(pthread_t& thread, const char* name, void* (*body)(void*),
                 void* argument) noexcept {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return false;
  }
  bool started = false;
  if (pthread_attr_setstacksize(&attributes, kStackSize) == 0) {
    // A new thread starts with its creator's mask.
    sigset_t every_signal;
    sigset_t previous;
    sigfillset(&every_signal);
    if (pthread_sigmask(SIG_SETMASK, &every_signal, &previous) == 0) {
      started = pthread_create(&thread, &attributes, body, argument) == 0;
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
  }
  pthread_attr_destroy(&attributes);
  cpu_set_t others;
  if (started && OtherProcessors(others)) {
    // A refusal leaves the thread where the system puts it.
    pthread_setaffinity_np(thread, sizeof others, &others);
  }
  if (started) {
    // Named from here, so that the name is there once the thread is; a
    // name that cannot be set (no /proc) changes nothing else.
    pthread_setname_np(thread, name);
  }
  return started;
}

}  // namespace

void PrefetchForCaller(const unsigned char* data, std::size_t length, bool for_writing) noexcept {
  constexpr std::uintptr_t kLine = 64;
  const unsigned char* const end = data + length;
  for (const unsigned char* line = data - (reinterpret_cast<std::uintptr_t>(data) & (kLine - 1));
       line < end; line += kLine) {
    if (for_writing) {
      __builtin_prefetch(line, 1, 3);
    } else {
      __builtin_prefetch(line, 0, 3);
    }
  }
}

SlotRing::~SlotRing() {
  Stop();
  for (const std::unique_ptr<unsigned char[]>& memory : memory_) {
    if (memory != nullptr) {
      SecureZeroMemory(memory.get(), capacity_);
    }
  }
}

bool SlotRing::Start(std::unique_ptr<unsigned char[]>& first, std::size_t capacity,
                     std::size_t first_filled, const char* name, Work work, void* owner) noexcept {
  capacity_ = capacity;
  for (std::size_t n = 1; n < slot_count_; ++n) {
    memory_[n].reset(new (std::nothrow) unsigned char[capacity]);
    if (memory_[n] == nullptr) {
      return false;
    }
  }
  memory_[0] = std::move(first);
  for (std::size_t n = 0; n < slot_count_; ++n) {
    slots_[n].bytes = memory_[n].get();
  }
  if (first_filled > 0) {
    slots_[0].length = first_filled;
    fill_index_ = 1;
    filled_ = 1;
  }
  work_ = work;
  owner_ = owner;
  const auto run = [](void* ring) -> void* {
    const auto* self = static_cast<const SlotRing*>(ring);
    self->work_(self->owner_);
    return nullptr;
  };
  running_ = StartThread(thread_, name, run, this);
  if (!running_) {
    first = std::move(memory_[0]);
  }
  return running_;
}

void SlotRing::MapOtherSlots() const noexcept {
#if defined(MADV_POPULATE_WRITE)
  const long page = sysconf(_SC_PAGESIZE);
  for (std::size_t n = 1; n < slot_count_ && page > 0; ++n) {
    // Whole pages inside the slot; a kernel without the advice refuses it,
    // and the pages then come at their first write as before.
    const auto size = static_cast<std::uintptr_t>(page);
    const std::uintptr_t before_page = reinterpret_cast<std::uintptr_t>(memory_[n].get()) % size;
    const std::size_t skipped = before_page == 0 ? 0 : size - before_page;
    if (skipped < capacity_ && (capacity_ - skipped) / size > 0) {
      madvise(memory_[n].get() + skipped, (capacity_ - skipped) / size * size, MADV_POPULATE_WRITE);
    }
  }
#endif
}

void SlotRing::Stop() noexcept {
  if (running_) {
    Close();
    pthread_join(thread_, nullptr);
    running_ = false;
  }
}

RingSlot* SlotRing::NextToFill() noexcept {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || filled_ < slot_count_; });
  return closed_ ? nullptr : &slots_[fill_index_];
}

void SlotRing::PassFilled() noexcept {
  {
    const std::lock_guard lock(mutex_);
    fill_index_ = (fill_index_ + 1) % slot_count_;
    ++filled_;
  }
  changed_.notify_one();
}

RingSlot* SlotRing::NextToEmpty() noexcept {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || filled_ > 0; });
  return filled_ == 0 ? nullptr : &slots_[empty_index_];
}

void SlotRing::PassEmptied() noexcept {
  {
    const std::lock_guard lock(mutex_);
    empty_index_ = (empty_index_ + 1) % slot_count_;
    --filled_;
  }
  changed_.notify_one();
}

bool SlotRing::HasFilled() noexcept {
  const std::lock_guard lock(mutex_);
  return filled_ > 0;
}

void SlotRing::WaitUntilEmptied() noexcept {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || filled_ == 0; });
}

void SlotRing::Close() noexcept {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}
