// How a tool's file routine ended, which the front end turns into its exit status.
#pragma once

enum class RoutineOutcome {
  kSucceeded,  // every step, the flush and the destination's close
  kFailed,     // a step failed, reported; the thread's last error holds its code
  kRefused,    // the destination's open refused it (planted, a device), said on standard error
  kStopped,    // a stop from the console ended the piece loop, unreported
};

inline RoutineOutcome SucceededOrFailed(bool succeeded) {
  return succeeded ? RoutineOutcome::kSucceeded : RoutineOutcome::kFailed;
}
