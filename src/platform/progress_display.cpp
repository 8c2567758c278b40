#include "platform/progress_display.h"

std::unique_lock<std::recursive_mutex> ProgressDisplay::LockAndErase() {
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  Erase();
  return lock;
}

void ProgressDisplay::Start(bool erase_sequence) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!started_) {
    started_ = true;
    line_ = LineInPlace(erase_sequence);
  }
}

void ProgressDisplay::Draw(std::string_view line, std::size_t columns) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (Drawing()) {
    WriteBytes(line_.Draw(line, columns));
  }
}

void ProgressDisplay::Erase() {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  // What is shown counts as erased even when nothing can be written.
  const std::string_view erasing = line_.Erase();
  if (!failed_) {
    WriteBytes(erasing);
  }
}

void ProgressDisplay::WriteBytes(std::string_view bytes) {
  if (!bytes.empty() && !write_(bytes)) {
    failed_ = true;
  }
}
