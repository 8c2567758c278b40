// A line on the terminal for a step whose progress cannot be counted as it
// goes (a few calls of the platform that may take long): after a quiet
// first second it is drawn where the progress line goes, and erased when
// the step ends. It is shown only where the progress line would be (both
// streams terminals, VAULTPACK_PROGRESS not 0), so a redirected run's
// output holds no byte of it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class SlowStepNotice {
 public:
  // Starts the first second. The line is ASCII, without a line break.
  explicit SlowStepNotice(std::string_view line);
  SlowStepNotice(const SlowStepNotice&) = delete;
  SlowStepNotice& operator=(const SlowStepNotice&) = delete;
  ~SlowStepNotice() { End(); }

  // Ends the step: the line is erased if it was drawn. Nothing else may be
  // written to the console between the notice's start and its end.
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
