// The piece loop's progress on a terminal: quiet for a second, then drawn ten times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/console.h"

class ProgressPacer {
 public:
  static constexpr std::chrono::milliseconds kQuietStart{1000};
  static constexpr std::chrono::milliseconds kBetweenDrawings{100};

  // A yes counts as drawn.
  bool Due(std::chrono::nanoseconds elapsed);

 private:
  bool drawn_ = false;
  std::chrono::nanoseconds last_drawn_{};
};

class ProgressMeter {
 public:
  // The clock is looked at every so many pieces, so that it costs nothing worth measuring.
  static constexpr unsigned kPiecesBetweenLooks = 256;

  // total: what the loop goes through, none for a stream.
  ProgressMeter(std::optional<std::uint64_t> total, ConsoleStream lines);
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;
  ~ProgressMeter();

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

// VAULTPACK_PROGRESS=0 turns the line off; read once.
bool ProgressWanted();
