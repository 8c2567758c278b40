#include "slow_step_notice.h"

#include <system_error>

#include "platform/console.h"
#include "progress_meter.h"

SlowStepNotice::SlowStepNotice(std::string_view line) : line_(line) {
  if (!ProgressWanted() || !StartProgressDisplay()) {
    return;
  }
  try {
    drawer_ = std::thread([this] { WaitThenDraw(); });
  } catch (const std::system_error&) {
    // Without a thread the step goes on unannounced.
  }
}

void SlowStepNotice::WaitThenDraw() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!ended_signal_.wait_for(lock, ProgressPacer::kQuietStart, [this] { return ended_; })) {
    DrawProgressLine(line_);
  }
}

void SlowStepNotice::End() {
  if (!drawer_.joinable()) {
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  ended_signal_.notify_one();
  drawer_.join();
  EraseProgressLine();
}
