// What writing behind and reading ahead share: a handle's descriptor, the
// ring of slots between the caller and the I/O thread, and that thread,
// which runs Work until it returns.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <memory>

#include "files/slot_ring.h"

class RingThread {
 public:
  RingThread(const RingThread&) = delete;
  RingThread& operator=(const RingThread&) = delete;

 protected:
  RingThread(int descriptor, const char* name) noexcept : descriptor_(descriptor), name_(name) {}
  ~RingThread() = default;

  // Takes buffer (of capacity bytes) as the ring's first slot, allocates
  // the others and starts the thread. False, with buffer as it was, when
  // the memory or the thread cannot be had.
  bool Begin(std::unique_ptr<unsigned char[]>& buffer,  // NOLINT(cppcoreguidelines-avoid-c-arrays)
             std::size_t capacity) noexcept;
  // Closes the ring and waits for the thread to end; nothing once ended.
  void End() noexcept;

  // The thread's work, on the ring, until the ring closes or the work ends.
  virtual void Work() noexcept = 0;

  const int descriptor_;
  SlotRing ring_;

 private:
  static void* Run(void* self) noexcept;

  const char* const name_;
  pthread_t thread_{};
  bool running_ = false;
};
