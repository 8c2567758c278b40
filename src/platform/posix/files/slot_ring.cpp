#include "files/slot_ring.h"

#include <csignal>
#include <new>
#include <utility>

namespace {

// What the thread's calls need, with room for a sanitizer's own frames.
constexpr std::size_t kStackSize = std::size_t{128} * 1024;

// Starts body(argument) on a thread with every signal blocked and a small
// stack, named before this returns.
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
  if (started) {
    // Named from here, so that the name is there once the thread is; a
    // name that cannot be set (no /proc) changes nothing else.
    pthread_setname_np(thread, name);
  }
  return started;
}

}  // namespace

SlotRing::~SlotRing() {
  Stop();
  for (const std::unique_ptr<unsigned char[]>& memory : memory_) {
    if (memory != nullptr) {
      SecureZeroMemory(memory.get(), capacity_);
    }
  }
}

bool SlotRing::Start(std::unique_ptr<unsigned char[]>& first, std::size_t capacity,
                     const char* name, Work work, void* owner) noexcept {
  capacity_ = capacity;
  for (std::size_t n = 1; n < kSlotCount; ++n) {
    memory_[n].reset(new (std::nothrow) unsigned char[capacity]);
    if (memory_[n] == nullptr) {
      return false;
    }
  }
  memory_[0] = std::move(first);
  for (std::size_t n = 0; n < kSlotCount; ++n) {
    slots_[n].bytes = memory_[n].get();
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

void SlotRing::Stop() noexcept {
  if (running_) {
    Close();
    pthread_join(thread_, nullptr);
    running_ = false;
  }
}

RingSlot* SlotRing::NextToFill() noexcept {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || filled_ < kSlotCount; });
  return closed_ ? nullptr : &slots_[fill_index_];
}

void SlotRing::PassFilled() noexcept {
  {
    const std::lock_guard lock(mutex_);
    fill_index_ = (fill_index_ + 1) % kSlotCount;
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
    empty_index_ = (empty_index_ + 1) % kSlotCount;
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
