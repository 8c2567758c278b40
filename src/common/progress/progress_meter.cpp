#include "progress/progress_meter.h"

#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "progress/progress_line.h"

bool ProgressPacer::Due(std::chrono::nanoseconds elapsed) {
  if (elapsed < kQuietStart || (drawn_ && elapsed - last_drawn_ < kBetweenDrawings)) {
    return false;
  }
  drawn_ = true;
  last_drawn_ = elapsed;
  return true;
}

ProgressMeter::ProgressMeter(std::optional<std::uint64_t> total, ConsoleStream lines)
    : total_(total), displaying_(ProgressWanted() && StartProgressDisplay(lines)) {
  if (displaying_) {
    start_ = std::chrono::steady_clock::now();
  }
}

ProgressMeter::~ProgressMeter() {
  if (displaying_) {
    EraseProgressLine();
  }
}

void ProgressMeter::Look() {
  if (!displaying_) {
    return;
  }
  const std::chrono::nanoseconds elapsed = std::chrono::steady_clock::now() - start_;
  if (pacer_.Due(elapsed)) {
    DrawProgressLine(ProgressLine(done_, total_, elapsed).View());
  }
}

bool ProgressWanted() {
  static const bool wanted = [] {
    const char* setting = std::getenv("VAULTPACK_PROGRESS");
    return setting == nullptr || std::strcmp(setting, "0") != 0;
  }();
  return wanted;
}
