#include "process/terminal_settings.h"

#include <unistd.h>

namespace {

// The signals that end a program waiting at a terminal: Ctrl-C, a kill,
// and the terminal going away.
constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

// The terminal and its settings from before the change, for the handler.
int changed_descriptor = -1;
termios saved_settings{};

// Gives the terminal its settings back, then ends the program as the
// signal does by default. Only async-signal-safe calls.
void RestoreTerminalAndEnd(int signal_number) {
  tcsetattr(changed_descriptor, TCSANOW, &saved_settings);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  // Blocked while its handler runs, the signal ends the program as soon as
  // the handler returns.
  raise(signal_number);
}

termios Changed(const termios& settings, TerminalSettingsChange::Form form) {
  termios changed = settings;
  if (form == TerminalSettingsChange::Form::kSingleKeys) {
    changed.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    changed.c_cc[VMIN] = 1;
    changed.c_cc[VTIME] = 0;
  } else {
    changed.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    changed.c_lflag |= ICANON;
  }
  return changed;
}

}  // namespace

TerminalSettingsChange::TerminalSettingsChange(int descriptor, Form form) {
  static_assert(kEndingSignals.size() == kSignalCount);
  if (isatty(descriptor) == 0 || tcgetattr(descriptor, &saved_settings) != 0) {
    return;
  }
  changed_descriptor = descriptor;
  // While the terminal is changed, the ending signals restore it first. A
  // signal the program was started with ignored stays ignored.
  struct sigaction restoring {};
  restoring.sa_handler = RestoreTerminalAndEnd;
  sigemptyset(&restoring.sa_mask);
  for (const int signal_number : kEndingSignals) {
    sigaddset(&restoring.sa_mask, signal_number);
  }
  for (std::size_t n = 0; n < kEndingSignals.size(); ++n) {
    installed_[n] = sigaction(kEndingSignals[n], nullptr, &previous_[n]) == 0 &&
                    previous_[n].sa_handler != SIG_IGN &&
                    sigaction(kEndingSignals[n], &restoring, nullptr) == 0;
  }
  const termios changed = Changed(saved_settings, form);
  tcsetattr(descriptor, TCSANOW, &changed);
  made_ = true;
}

TerminalSettingsChange::~TerminalSettingsChange() {
  if (!made_) {
    return;
  }
  tcsetattr(changed_descriptor, TCSANOW, &saved_settings);
  for (std::size_t n = 0; n < kEndingSignals.size(); ++n) {
    if (installed_[n]) {
      sigaction(kEndingSignals[n], &previous_[n], nullptr);
    }
  }
}
