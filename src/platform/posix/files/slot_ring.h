// A fixed ring of equal buffers passed between a file handle's caller and
// the handle's I/O thread: one side fills the slots in turn and passes each
// on, the other empties them in the same order and passes each back. All
// its memory is taken when the ring is made; nothing is allocated after.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "posix_api.h"

struct RingSlot {
  unsigned char* bytes = nullptr;
  std::size_t length = 0;      // the bytes filled
  DWORD code = ERROR_SUCCESS;  // a read-ahead's failure, in the slot it would have filled
};

class SlotRing {
 public:
  // Two slots: one that the caller fills or empties while the thread works
  // on the other. The thread's system calls take far less time than the
  // caller's cipher on the same bytes, so more slots would only hold more
  // memory.
  static constexpr std::size_t kSlotCount = 2;

  // Takes first as the first slot's memory and allocates the others, each
  // of capacity bytes. False, with first left as it was, when memory runs
  // out.
  bool TakeMemory(
      std::unique_ptr<unsigned char[]>& first,  // NOLINT(cppcoreguidelines-avoid-c-arrays)
      std::size_t capacity) noexcept;
  // Gives the first slot's memory back, for a ring whose thread did not
  // start.
  void GiveBackMemory(std::unique_ptr<unsigned char[]>& first) noexcept;  // NOLINT

  // The filling side: the next slot to fill, waiting until the other side
  // has emptied it; null once the ring is closed.
  RingSlot* NextToFill() noexcept;
  // Passes the slot from NextToFill on to the emptying side.
  void PassFilled() noexcept;

  // The emptying side: the next filled slot, waiting for one; null once
  // the ring is closed and every filled slot has been emptied.
  RingSlot* NextToEmpty() noexcept;
  // Passes the slot from NextToEmpty back to the filling side.
  void PassEmptied() noexcept;

  // The bytes each slot holds.
  std::size_t capacity() const noexcept { return capacity_; }

  // Waits until every filled slot has been emptied, or the ring is closed.
  void WaitUntilEmptied() noexcept;

  // Closes the ring for good and wakes the side that waits: NextToFill
  // gives null from now on, NextToEmpty what was filled and then null.
  void Close() noexcept;

 private:
  std::mutex mutex_;
  // At most one side waits at a time: the filler while every slot is
  // filled, the emptier while none is.
  std::condition_variable changed_;
  std::array<std::unique_ptr<unsigned char[]>, kSlotCount> memory_;  // NOLINT
  std::array<RingSlot, kSlotCount> slots_{};
  std::size_t capacity_ = 0;
  std::size_t fill_index_ = 0;
  std::size_t empty_index_ = 0;
  std::size_t filled_ = 0;
  bool closed_ = false;
};
