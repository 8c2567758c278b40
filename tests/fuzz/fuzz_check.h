// A fuzz target's own invariants: a broken one stops the run as a crash,
// which libFuzzer keeps as a finding, in every build type.
#pragma once

inline void Check(bool holds) {
  if (!holds) {
    __builtin_trap();
  }
}
