/*
 * Runs a derived class's Work on a thread between Begin and End. End must come before the derived
 * object goes, since the thread works on it.
 */
#include "files/ring_thread.h"

#include "files/io_thread.h"

bool RingThread::Begin(std::unique_ptr<unsigned char[]>& buffer,  // NOLINT
                       std::size_t capacity) noexcept {
  if (!ring_.TakeMemory(buffer, capacity)) {
    return false;
  }
  running_ = StartIoThread(thread_, name_, &RingThread::Run, this);
  if (!running_) {
    ring_.GiveBackMemory(buffer);
  }
  return running_;
}

void RingThread::End() noexcept {
  if (running_) {
    // Closing comes first: it wakes a thread waiting for a slot, which the join would otherwise
    // wait on forever.
    ring_.Close();
    JoinIoThread(thread_);
    running_ = false;
  }
}

void* RingThread::Run(void* self) noexcept {
  static_cast<RingThread*>(self)->Work();
  return nullptr;
}
