// The progress line's state that both console back ends keep, and the console's one lock.
#pragma once

#include <cstddef>
#include <mutex>
#include <string_view>

#include "text/line_in_place.h"

class ProgressDisplay {
 public:
  // False when the write failed: the terminal is gone, nothing more is drawn.
  using Write = bool (*)(std::string_view bytes);

  explicit ProgressDisplay(Write write) : write_(write) {}

  // For one console call, which a slow step's notice may race from its own thread.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() {
    return std::unique_lock<std::recursive_mutex>(mutex_);
  }

  // For every other write, which then starts on a clean row.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> LockAndErase();

  // Erased with the erase sequence or with blanks; a second start changes nothing.
  void Start(bool erase_sequence);

  bool Drawing() const { return started_ && !failed_; }

  // ASCII without a line break, cut to the columns.
  void Draw(std::string_view line, std::size_t columns);

  void Erase();

 private:
  void WriteBytes(std::string_view bytes);

  const Write write_;
  std::recursive_mutex mutex_;
  bool started_ = false;
  bool failed_ = false;
  LineInPlace line_{false};
};
