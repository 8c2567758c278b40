// The progress line's display state, which both console back ends keep
// alike: whether the line is shown at all, whether a write of it has failed
// (the terminal is gone or unusable: nothing more is drawn), what is drawn,
// and the one lock under which each console call is made whole, since a
// notice of a slow step draws from a thread of its own. Each back end keeps
// only its own write and its own reading of the terminal.
#pragma once

#include <cstddef>
#include <mutex>
#include <string_view>

#include "text/line_in_place.h"

class ProgressDisplay {
 public:
  // A back end's write of a drawing's bytes to its terminal: false when it
  // failed.
  using Write = bool (*)(std::string_view bytes);

  explicit ProgressDisplay(Write write) : write_(write) {}

  // The console's lock, held for one call; a call that writes may erase the
  // line under it.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() {
    return std::unique_lock<std::recursive_mutex>(mutex_);
  }

  // The lock, with the line erased: for every other write to the console,
  // which then starts on a clean row.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> LockAndErase();

  // Starts showing the line, erased with the erase sequence or with blanks;
  // once started, a start changes nothing.
  void Start(bool erase_sequence);

  // Whether a drawing would be written now: started, and no write failed.
  bool Drawing() const { return started_ && !failed_; }

  // Draws the line (ASCII, no line break) in place of the one shown, cut to
  // the terminal's columns, while drawing.
  void Draw(std::string_view line, std::size_t columns);

  // Erases the line shown, if there is one; nothing is written once a write
  // has failed.
  void Erase();

 private:
  void WriteBytes(std::string_view bytes);

  const Write write_;
  std::recursive_mutex mutex_;
  bool started_ = false;
  bool failed_ = false;
  LineInPlace line_{false};
};
