#include "progress/slow_step_notice.h"

#include <chrono>
#include <system_error>

#include "platform/console.h"
#include "progress/progress_meter.h"

SlowStepNotice::SlowStepNotice(std::string_view line)
    : line_(line), due_(std::chrono::steady_clock::now() + ProgressPacer::kQuietStart) {
  if (!ProgressWanted() || !StartProgressDisplay(ConsoleStream::Output)) {
    return;
  }
  try {
    drawer_ = std::thread([this] { WaitThenDraw(); });
  } catch (const std::system_error&) {
    // Without a thread the step goes on unannounced.
  }
}

// Drawn too when the step ends after its second but before this thread woke, so that whether it
// shows depends on the step's time alone.
void SlowStepNotice::WaitThenDraw() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_signal_.wait_until(lock, due_, [this] { return ended_; });
  if (std::chrono::steady_clock::now() >= due_) {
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
