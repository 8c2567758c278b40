// A line where the progress line goes for a step that cannot count, once it has lasted a second.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class SlowStepNotice {
 public:
  // The line is ASCII, without a line break.
  explicit SlowStepNotice(std::string_view line);
  SlowStepNotice(const SlowStepNotice&) = delete;
  SlowStepNotice& operator=(const SlowStepNotice&) = delete;
  ~SlowStepNotice() { End(); }

  // Nothing else may be written to the console between the start and the end.
  void End();

 private:
  void WaitThenDraw();

  std::string line_;
  std::chrono::steady_clock::time_point due_;  // the end of the quiet first second
  std::mutex mutex_;
  std::condition_variable ended_signal_;
  bool ended_ = false;
  std::thread drawer_;
};
