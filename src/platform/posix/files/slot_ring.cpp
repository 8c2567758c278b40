#include "files/slot_ring.h"

#include <new>
#include <utility>

bool SlotRing::TakeMemory(std::unique_ptr<unsigned char[]>& first,  // NOLINT
                          std::size_t capacity) noexcept {
  for (std::size_t n = 1; n < kSlotCount; ++n) {
    memory_[n].reset(new (std::nothrow) unsigned char[capacity]);
    if (memory_[n] == nullptr) {
      return false;
    }
  }
  memory_[0] = std::move(first);
  capacity_ = capacity;
  for (std::size_t n = 0; n < kSlotCount; ++n) {
    slots_[n].bytes = memory_[n].get();
  }
  return true;
}

void SlotRing::GiveBackMemory(std::unique_ptr<unsigned char[]>& first) noexcept {  // NOLINT
  first = std::move(memory_[0]);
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
