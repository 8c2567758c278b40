// A fixed ring of equal buffers passed between a file handle's caller and
// the I/O thread that the ring runs for it: one side fills the slots in
// turn and passes each on, the other empties them in the same order and
// passes each back. All its memory is taken when the ring starts; nothing
// is allocated after. The thread starts with every signal blocked, so that
// signals reach the caller's thread and none can end the program inside
// one of its system calls, and on a small stack, since it only moves bytes.
#pragma once

#include <pthread.h>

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

  // What the thread runs: its owner's work on the ring, until the ring
  // closes or the work ends.
  using Work = void (*)(void* owner) noexcept;

  SlotRing() = default;
  SlotRing(const SlotRing&) = delete;
  SlotRing& operator=(const SlotRing&) = delete;
  // Stops the thread; the slots' bytes, which may be plaintext, are cleared
  // before they are freed.
  ~SlotRing();

  // Takes first (of capacity bytes) as the first slot's memory, allocates
  // the others and starts the thread, named as ps -L and top -H show it (at
  // most 15 bytes), on work(owner). False, with first as it was, when the
  // memory or the thread cannot be had (a limit on processes or on address
  // space): the caller then does the work itself.
  bool Start(std::unique_ptr<unsigned char[]>& first, std::size_t capacity, const char* name,
             Work work, void* owner) noexcept;

  // Closes the ring and waits for the thread to end; nothing once ended.
  void Stop() noexcept;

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
  // Whether a filled slot is there to empty now.
  bool HasFilled() noexcept;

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
  std::array<std::unique_ptr<unsigned char[]>, kSlotCount> memory_;
  std::array<RingSlot, kSlotCount> slots_{};
  std::size_t capacity_ = 0;
  std::size_t fill_index_ = 0;
  std::size_t empty_index_ = 0;
  std::size_t filled_ = 0;
  bool closed_ = false;

  Work work_ = nullptr;
  void* owner_ = nullptr;
  pthread_t thread_{};
  bool running_ = false;
};
