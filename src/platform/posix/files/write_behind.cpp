#include "files/write_behind.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "files/io_thread.h"
#include "system/descriptor_io.h"

WriteBehind::WriteBehind(int descriptor) noexcept : RingThread(descriptor, kWriterThreadName) {}

std::unique_ptr<WriteBehind> WriteBehind::Start(int descriptor,
                                                std::unique_ptr<unsigned char[]>& buffer,  // NOLINT
                                                std::size_t capacity, std::size_t filled) noexcept {
  std::unique_ptr<WriteBehind> writer(new (std::nothrow) WriteBehind(descriptor));
  if (writer == nullptr || !writer->Begin(buffer, capacity)) {
    return nullptr;
  }
  // The thread waits for this first slot.
  RingSlot* first = writer->ring_.NextToFill();
  first->length = filled;
  writer->ring_.PassFilled();
  return writer;
}

WriteBehind::~WriteBehind() {
  std::uint64_t ignored = 0;
  Finish(ignored);
}

void WriteBehind::Work() noexcept {
  while (RingSlot* slot = ring_.NextToEmpty()) {
    std::size_t written = 0;
    const DWORD code = WriteToDescriptor(descriptor_, slot->bytes, slot->length, written);
    accepted_ += written;
    if (code != ERROR_SUCCESS) {
      failure_.store(code);
      ring_.Close();
      return;
    }
    ring_.PassEmptied();
  }
}

DWORD WriteBehind::Write(const unsigned char* data, std::size_t length) noexcept {
  while (length > 0) {
    if (const DWORD failure = failure_.load(std::memory_order_relaxed); failure != ERROR_SUCCESS) {
      failure_given_ = true;
      return failure;
    }
    if (filling_ == nullptr) {
      filling_ = ring_.NextToFill();
      if (filling_ == nullptr) {
        // Only the thread closes the ring before Finish, once it has failed.
        failure_given_ = true;
        return failure_.load();
      }
      filling_->length = 0;
    }
    const std::size_t take = std::min(length, ring_.capacity() - filling_->length);
    std::memcpy(filling_->bytes + filling_->length, data, take);
    filling_->length += take;
    data += take;
    length -= take;
    if (filling_->length == ring_.capacity()) {
      ring_.PassFilled();
      filling_ = nullptr;
    }
  }
  return ERROR_SUCCESS;
}

std::size_t WriteBehind::WaitUntilWritten() noexcept {
  ring_.WaitUntilEmptied();
  return filling_ == nullptr ? 0 : filling_->length;
}

DWORD WriteBehind::Drain(std::uint64_t& written) noexcept {
  if (filling_ != nullptr && filling_->length > 0) {
    ring_.PassFilled();
    filling_ = nullptr;
  }
  // Once every slot is back, or the ring is closed, the thread writes
  // nothing more until it is passed another slot.
  ring_.WaitUntilEmptied();
  written = accepted_;
  const DWORD failure = failure_.load();
  if (failure == ERROR_SUCCESS || failure_given_) {
    return ERROR_SUCCESS;
  }
  failure_given_ = true;
  return failure;
}

DWORD WriteBehind::Finish(std::uint64_t& accepted) noexcept {
  if (finished_) {
    return ERROR_SUCCESS;
  }
  finished_ = true;
  if (filling_ != nullptr && filling_->length > 0) {
    ring_.PassFilled();
  }
  filling_ = nullptr;
  End();
  accepted += accepted_;
  const DWORD failure = failure_.load();
  return failure_given_ ? ERROR_SUCCESS : failure;
}
