/*
 * Moves a handle's system calls to an I/O thread once enough bytes have passed. Both starters
 * share one test, which marks the handle as tried before the start, so a failed start is not
 * repeated.
 */
#include "files/overlapped_io.h"

namespace {

// Whether the handle should try its thread now; each handle tries once.
bool TryNow(FileObject& file, std::uint64_t passed) {
  if (!kOverlappedFiles || file.overlap_tried || file.buffer == nullptr || passed < kOverlapFrom) {
    return false;
  }
  file.overlap_tried = true;
  return true;
}

}  // namespace

bool StartWritingBehind(FileObject& file) noexcept {
  if (!TryNow(file, file.accepted + file.pending)) {
    return false;
  }
  file.write_behind =
      WriteBehind::Start(file.descriptor, file.buffer, FileObject::kBufferCapacity, file.pending);
  if (file.write_behind == nullptr) {
    return false;
  }
  // The thread now owns those bytes; a count left here would have them written twice.
  file.pending = 0;
  return true;
}

bool StartReadingAhead(FileObject& file) noexcept {
  // Asked before TryNow, so that a refused stream does not use up its one try.
  if (!file.reads_always_end || !TryNow(file, file.delivered)) {
    return false;
  }
  file.read_ahead = ReadAhead::Start(file.descriptor, file.buffer, FileObject::kBufferCapacity);
  return file.read_ahead != nullptr;
}
