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

// Asks the processor to bring the cache lines of length bytes at data into
// this core's cache ahead of their use, to be written when for_writing.
// The other side's thread touched them last: on its core they would
// otherwise arrive one line at a time, when the caller's copy reaches them,
// and stores that wait for a line hold up the cipher's own stores behind
// them.
void PrefetchForCaller(const unsigned char* data, std::size_t length, bool for_writing) noexcept;

class SlotRing {
 public:
  // The most slots a ring has (its owner says how many).
  static constexpr std::size_t kMostSlots = 3;

  // What the thread runs: its owner's work on the ring, until the ring
  // closes or the work ends.
  using Work = void (*)(void* owner) noexcept;

  // A ring of slot_count slots, 2 to kMostSlots.
  explicit SlotRing(std::size_t slot_count) noexcept : slot_count_(slot_count) {}
  SlotRing(const SlotRing&) = delete;
  SlotRing& operator=(const SlotRing&) = delete;
  // Stops the thread; the slots' bytes, which may be plaintext, are cleared
  // before they are freed.
  ~SlotRing();

  // Takes first (of capacity bytes) as the first slot's memory, allocates
  // the others and starts the thread, named as ps -L and top -H show it (at
  // most 15 bytes), on work(owner). With first_filled bytes, the first slot
  // is filled already, the emptying side's first. False, with first as it
  // was, when the memory or the thread cannot be had (a limit on processes
  // or on address space): the caller then does the work itself.
  bool Start(std::unique_ptr<unsigned char[]>& first, std::size_t capacity,
             std::size_t first_filled, const char* name, Work work, void* owner) noexcept;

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

  // Maps in the pages of the slots that Start allocated, for a thread to
  // call first while the caller fills the first slot, so that the caller
  // takes no page fault at their first use. Mapping a page that a side is
  // writing changes nothing of what it wrote.
  void MapOtherSlots() const noexcept;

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
  const std::size_t slot_count_;
  std::array<std::unique_ptr<unsigned char[]>, kMostSlots> memory_;
  std::array<RingSlot, kMostSlots> slots_{};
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
