#include "files/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "system/descriptor_io.h"

std::unique_ptr<ReadAhead> ReadAhead::Start(int descriptor,
                                            std::unique_ptr<unsigned char[]>& buffer,
                                            std::size_t capacity) noexcept {
  std::unique_ptr<ReadAhead> reader(new (std::nothrow) ReadAhead(descriptor));
  const auto work = [](void* owner) noexcept { static_cast<ReadAhead*>(owner)->ReadSlots(); };
  if (reader == nullptr ||
      !reader->ring_.Start(buffer, capacity, kThreadName, work, reader.get())) {
    return nullptr;
  }
  return reader;
}

void ReadAhead::ReadSlots() noexcept {
  while (RingSlot* slot = ring_.NextToFill()) {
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
      if (ended_) {
        return end_code_;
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
    const std::size_t take = std::min(wanted - got, emptying_->length - taken_);
    std::memcpy(data + got, emptying_->bytes + taken_, take);
    taken_ += take;
    got += take;
    if (taken_ == emptying_->length) {
      ring_.PassEmptied();
      emptying_ = nullptr;
    }
  }
  return ERROR_SUCCESS;
}
