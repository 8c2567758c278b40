// Writing behind the caller on a handle's I/O thread: the bytes of
// WriteFile are gathered into the ring's slots, and the thread writes each
// full slot with write(2) while the caller goes on. The first write that the
// file system refuses ends the thread's writing: what it took stays in the
// file, nothing after it is written, and the refusal comes back once, at the
// next Write, Drain or Finish.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/slot_ring.h"
#include "posix_api.h"

class WriteBehind {
 public:
  // The name the thread goes by.
  static constexpr const char* kThreadName = "vaultpack-write";

  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind();

  // Starts writing behind on the descriptor, with buffer (of capacity
  // bytes, the first filled of them still to be written) as the slot that
  // the caller goes on filling. Null, with buffer untouched, when no memory
  // or no thread can be had.
  static std::unique_ptr<WriteBehind> Start(int descriptor,
                                            std::unique_ptr<unsigned char[]>& buffer,
                                            std::size_t capacity, std::size_t filled) noexcept;

  // Takes every byte. ERROR_SUCCESS, or the code of a write that the file
  // system refused, from the first Write after the refusal on.
  DWORD Write(const unsigned char* data, std::size_t length) noexcept;

  // Passes the bytes taken so far on and waits until the thread has
  // written them; written gets what the file system has taken from the
  // thread until then. The thread goes on for later writes. ERROR_SUCCESS,
  // or the code of a refused write that no call has given yet.
  DWORD Drain(std::uint64_t& written) noexcept;

  // Passes the last bytes on, waits for the thread to write them and end,
  // and adds what the file system took to accepted. ERROR_SUCCESS, or the
  // code of a refused write that no call has given yet.
  DWORD Finish(std::uint64_t& accepted) noexcept;

 private:
  explicit WriteBehind(int descriptor) noexcept : descriptor_(descriptor) {}

  // The thread's work: writes each slot passed to it, until the ring
  // closes or a write is refused.
  void WriteSlots() noexcept;
  // Passes the caller's slot on, when it holds anything.
  void PassFilling() noexcept;
  // The refusal, the first time it is asked for; ERROR_SUCCESS after.
  DWORD FailureNotGiven() noexcept;

  const int descriptor_;
  RingSlot* filling_ = nullptr;  // the caller's slot, none between slots
  bool failure_given_ = false;   // the caller's: a call has given the failure
  bool finished_ = false;

  // The thread's: bytes that the file system took, read once it has ended
  // or while it has nothing to write.
  std::uint64_t accepted_ = 0;
  std::atomic<DWORD> failure_ = ERROR_SUCCESS;

  // Last, so that its thread is gone before anything it uses. Three
  // slots: a slot that the caller fills again was last read by the thread's
  // write two slots before, long enough for its cache lines to have left
  // the thread's core (with two the caller's copies and cipher ran up to a
  // fifth slower here; docs/performance.md), and a write the file system
  // is slow to take is taken up.
  SlotRing ring_{3};
};
