// Progress of the piece loop on a terminal: nothing for the first second,
// then one line redrawn in place at most ten times a second, and erased when
// the loop ends. VAULTPACK_PROGRESS=0 in the environment turns it off.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/console.h"

// When the line is due, from the time the work has lasted.
class ProgressPacer {
 public:
  static constexpr std::chrono::milliseconds kQuietStart{1000};
  static constexpr std::chrono::milliseconds kBetweenDrawings{100};

  // Whether to draw after elapsed; a yes counts as drawn then.
  bool Due(std::chrono::nanoseconds elapsed);

 private:
  bool drawn_ = false;
  std::chrono::nanoseconds last_drawn_{};
};

class ProgressMeter {
 public:
  // The clock is looked at once every so many pieces, so that it costs
  // nothing worth measuring.
  static constexpr unsigned kPiecesBetweenLooks = 256;

  // Starts the display when it is wanted and the console is a terminal
  // (StartProgressDisplay); total is the length of what the loop goes
  // through, none for a stream.
  ProgressMeter(std::optional<std::uint64_t> total, ConsoleStream lines);
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;
  // Erases the line, if one is shown.
  ~ProgressMeter();

  // Counts the bytes of one piece done.
  void Count(std::uint64_t bytes) {
    done_ += bytes;
    if (--pieces_before_look_ == 0) {
      pieces_before_look_ = kPiecesBetweenLooks;
      Look();
    }
  }

 private:
  void Look();

  std::optional<std::uint64_t> total_;
  std::uint64_t done_ = 0;
  unsigned pieces_before_look_ = kPiecesBetweenLooks;
  bool displaying_ = false;
  std::chrono::steady_clock::time_point start_;
  ProgressPacer pacer_;
};

// Whether VAULTPACK_PROGRESS leaves the line on: anything but "0" does.
// Read once, at the first call.
bool ProgressWanted();
