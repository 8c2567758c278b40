/*
 * Fills a ring of slots on a thread while the caller copies out of them. Start hands the buffer to
 * the ring and runs ReadSlots, Read empties the slots in the order they were filled, and the
 * destructor stops the thread. The two sides meet only in the ring, apart from the eventfd that
 * ends a stream's wait.
 */
#include "files/read_ahead.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "system/descriptor_io.h"

std::atomic<int> ReadAhead::reading_ahead_{0};

bool ReadAhead::AnyReadsAhead() noexcept {
  return reading_ahead_.load(std::memory_order_relaxed) > 0;
}

std::unique_ptr<ReadAhead> ReadAhead::Start(int descriptor,
                                            std::unique_ptr<unsigned char[]>& buffer,
                                            std::size_t capacity, bool stream,
                                            std::size_t filled) noexcept {
  const int wake = stream ? eventfd(0, EFD_CLOEXEC) : -1;
  if (stream && wake < 0) {
    return nullptr;
  }
  std::unique_ptr<ReadAhead> reader(new (std::nothrow) ReadAhead(descriptor, wake));
  if (reader == nullptr) {
    close(wake);
    return nullptr;
  }
  const auto work = [](void* owner) noexcept { static_cast<ReadAhead*>(owner)->ReadSlots(); };
  if (!reader->ring_.Start(buffer, capacity, filled, kThreadName, work, reader.get())) {
    return nullptr;
  }
  // Set only once the thread runs: a reader destroyed after a failed start must not lower a count
  // it never raised.
  reader->counted_ = true;
  reading_ahead_.fetch_add(1, std::memory_order_relaxed);
  return reader;
}

ReadAhead::~ReadAhead() {
  if (wake_ >= 0) {
    // Signalled before the ring stops, since Stop joins the thread and a silent stream would hold
    // it in poll. Nothing reads the eventfd, so a wait that begins later ends at once too.
    const std::uint64_t one = 1;
    std::size_t written = 0;
    WriteToDescriptor(wake_, &one, sizeof one, written);
  }
  ring_.Stop();
  if (wake_ >= 0) {
    close(wake_);
  }
  if (counted_) {
    reading_ahead_.fetch_sub(1, std::memory_order_relaxed);
  }
}

bool ReadAhead::WaitForBytes() const noexcept {
  std::array<pollfd, 2> waits = {pollfd{descriptor_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
  while (poll(waits.data(), waits.size(), -1) < 0) {
    if (errno != EINTR) {
      // Nothing to wait with: the read itself waits.
      return true;
    }
  }
  // The wake wins even when the stream has bytes as well. A hang-up on the stream also ends the
  // poll, and the read then finds the end.
  return waits[1].revents == 0;
}

void ReadAhead::ReadSlots() noexcept {
  while (RingSlot* slot = ring_.NextToFill()) {
    if (wake_ >= 0 && !WaitForBytes()) {
      return;
    }
    slot->code = ReadFromDescriptor(descriptor_, slot->bytes, ring_.capacity(), slot->length);
    const bool last = slot->code != ERROR_SUCCESS || slot->length == 0;
    ring_.PassFilled();
    if (last) {
      return;
    }
  }
}

DWORD ReadAhead::Read(unsigned char* data, std::size_t wanted, std::size_t& got) noexcept {
  while (got < wanted) {
    if (emptying_ == nullptr) {
      // The thread passes nothing on after its last slot, so waiting for another would never
      // return; later calls get the kept code instead.
      if (ended_) {
        return end_code_;
      }
      // A stream's bytes so far go out without waiting for more.
      if (got != 0 && wake_ >= 0 && !ring_.HasFilled()) {
        return ERROR_SUCCESS;
      }
      // The thread passes its last slot on before it ends, and only the
      // destructor closes the ring, so a slot always comes.
      RingSlot* slot = ring_.NextToEmpty();
      if (slot->code != ERROR_SUCCESS || slot->length == 0) {
        ended_ = true;
        end_code_ = slot->code;
        ring_.PassEmptied();
        return end_code_;
      }
      emptying_ = slot;
      taken_ = 0;
    }
    // With 100 wanted and 80 of a slot's 150 bytes taken, this copies min(100, 70) = 70, hands the
    // slot back and looks to the next slot for the other 30.
    const std::size_t take = std::min(wanted - got, emptying_->length - taken_);
    std::memcpy(data + got, emptying_->bytes + taken_, take);
    taken_ += take;
    got += take;
    if (taken_ == emptying_->length) {
      ring_.PassEmptied();
      emptying_ = nullptr;
    } else {
      // The next ReadFile most likely wants as much again.
      PrefetchForCaller(emptying_->bytes + taken_, std::min(wanted, emptying_->length - taken_),
                        false);
    }
  }
  return ERROR_SUCCESS;
}
