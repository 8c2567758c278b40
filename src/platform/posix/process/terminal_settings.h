// A terminal's settings changed for a while (the key wait's single keys,
// a password typed without echo) and given back on every path: when the
// change ends, and before any signal whose default action ends or stops
// the program takes that action meanwhile (a stop by Ctrl-Z puts the
// change back once the program goes on).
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

  // Changes the settings of the terminal on descriptor; nothing when it is
  // not a terminal. One change at a time.
  TerminalSettingsChange(int descriptor, Form form);
  TerminalSettingsChange(const TerminalSettingsChange&) = delete;
  TerminalSettingsChange& operator=(const TerminalSettingsChange&) = delete;
  ~TerminalSettingsChange();

  // Whether the descriptor is a terminal whose settings were changed.
  bool Made() const { return made_; }

 private:
  bool made_ = false;
  // By signal number: the action before the change, and whether ours
  // replaced it.
  std::array<struct sigaction, NSIG> previous_{};
  std::array<bool, NSIG> installed_{};
};
