#include "files/write_behind.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "system/descriptor_io.h"

std::unique_ptr<WriteBehind> WriteBehind::Start(int descriptor,
                                                std::unique_ptr<unsigned char[]>& buffer,
                                                std::size_t capacity, std::size_t filled) noexcept {
  std::unique_ptr<WriteBehind> writer(new (std::nothrow) WriteBehind(descriptor));
  const auto work = [](void* owner) noexcept { static_cast<WriteBehind*>(owner)->WriteSlots(); };
  if (writer == nullptr ||
      !writer->ring_.Start(buffer, capacity, 0, kThreadName, work, writer.get())) {
    return nullptr;
  }
  // The first slot is the handle's buffer, which the caller goes on
  // filling; the thread waits until it is passed on.
  writer->filling_ = writer->ring_.NextToFill();
  writer->filling_->length = filled;
  return writer;
}

WriteBehind::~WriteBehind() {
  std::uint64_t ignored = 0;
  Finish(ignored);
}

void WriteBehind::WriteSlots() noexcept {
  ring_.MapOtherSlots();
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
    if (failure_.load(std::memory_order_relaxed) != ERROR_SUCCESS) {
      failure_given_ = true;
      return failure_.load();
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
      PassFilling();
    } else if (length == 0) {
      // The next WriteFile most likely brings as much again.
      PrefetchForCaller(filling_->bytes + filling_->length,
                        std::min(take, ring_.capacity() - filling_->length), true);
    }
  }
  return ERROR_SUCCESS;
}

void WriteBehind::PassFilling() noexcept {
  if (filling_ != nullptr && filling_->length > 0) {
    ring_.PassFilled();
  }
  filling_ = nullptr;
}

DWORD WriteBehind::FailureNotGiven() noexcept {
  const DWORD failure = failure_.load();
  if (failure == ERROR_SUCCESS || failure_given_) {
    return ERROR_SUCCESS;
  }
  failure_given_ = true;
  return failure;
}

DWORD WriteBehind::Drain(std::uint64_t& written) noexcept {
  PassFilling();
  // Once every slot is back, or the ring is closed, the thread writes
  // nothing more until it is passed another slot.
  ring_.WaitUntilEmptied();
  written = accepted_;
  return FailureNotGiven();
}

DWORD WriteBehind::Finish(std::uint64_t& accepted) noexcept {
  if (finished_) {
    return ERROR_SUCCESS;
  }
  finished_ = true;
  PassFilling();
  ring_.Stop();
  accepted += accepted_;
  return FailureNotGiven();
}
