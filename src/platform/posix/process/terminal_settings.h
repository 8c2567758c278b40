// A terminal's settings changed for a while, given back on every path and every ending signal.
#pragma once

#include <termios.h>

#include <array>
#include <csignal>

class TerminalSettingsChange {
 public:
  enum class Form {
    kSingleKeys,  // one key at a time, without echo or line editing
    kNoEcho,      // whole lines with their editing, without echo
  };

  // Nothing when the descriptor is not a terminal; one change at a time.
  TerminalSettingsChange(int descriptor, Form form);
  TerminalSettingsChange(const TerminalSettingsChange&) = delete;
  TerminalSettingsChange& operator=(const TerminalSettingsChange&) = delete;
  ~TerminalSettingsChange();

  bool Made() const { return made_; }

 private:
  bool made_ = false;
  // By signal number: the action before the change, and whether ours replaced it.
  std::array<struct sigaction, NSIG> previous_{};
  std::array<bool, NSIG> installed_{};
};
