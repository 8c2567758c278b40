#include "process/terminal_settings.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Sent from outside and ending the program by default; faults of its own (SIGSEGV, SIGABRT, ...)
// are left to their handlers, a sanitizer's among them.
constexpr std::array kEndingSignals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                                       SIGUSR2, SIGALRM, SIGPIPE,   SIGXCPU, SIGXFSZ,
                                       SIGPROF, SIGIO,   SIGVTALRM, SIGPWR};

// For the handler.
int changed_descriptor = -1;
termios saved_settings{};
TerminalSettingsChange::Form changed_form = TerminalSettingsChange::Form::kNoEcho;
struct sigaction restoring {};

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

// Takes the signal's default action now, from inside its handler.
void TakeDefaultAction(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// Then the signal's default action; a stopped program that goes on makes the change again.
// Async-signal-safe calls alone.
void RestoreTerminalFirst(int signal_number) {
  const int saved_errno = errno;
  tcsetattr(changed_descriptor, TCSANOW, &saved_settings);
  TakeDefaultAction(signal_number);
  // Here only after a stop, when the program has been continued.
  sigaction(signal_number, &restoring, nullptr);
  if (tcgetattr(changed_descriptor, &saved_settings) == 0) {
    const termios changed = Changed(saved_settings, changed_form);
    tcsetattr(changed_descriptor, TCSANOW, &changed);
  }
  errno = saved_errno;
}

// The ending ones, the real-time ones, and Ctrl-Z's stop.
template <typename Function>
void ForEachGuardedSignal(Function function) {
  for (const int signal_number : kEndingSignals) {
    function(signal_number);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    function(signal_number);
  }
  function(SIGTSTP);
}

}  // namespace

TerminalSettingsChange::TerminalSettingsChange(int descriptor, Form form) {
  if (isatty(descriptor) == 0 || tcgetattr(descriptor, &saved_settings) != 0) {
    return;
  }
  changed_descriptor = descriptor;
  changed_form = form;
  // One signal at a time; one ignored from the start, or handled by someone else, stays so.
  restoring = {};
  restoring.sa_handler = RestoreTerminalFirst;
  restoring.sa_flags = SA_RESTART;
  sigemptyset(&restoring.sa_mask);
  ForEachGuardedSignal([](int signal_number) { sigaddset(&restoring.sa_mask, signal_number); });
  ForEachGuardedSignal([this](int signal_number) {
    auto& previous = previous_.at(static_cast<std::size_t>(signal_number));
    installed_.at(static_cast<std::size_t>(signal_number)) =
        sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL &&
        (previous.sa_flags & SA_SIGINFO) == 0 && sigaction(signal_number, &restoring, nullptr) == 0;
  });
  const termios changed = Changed(saved_settings, form);
  tcsetattr(descriptor, TCSANOW, &changed);
  made_ = true;
}

TerminalSettingsChange::~TerminalSettingsChange() {
  if (!made_) {
    return;
  }
  tcsetattr(changed_descriptor, TCSANOW, &saved_settings);
  ForEachGuardedSignal([this](int signal_number) {
    if (installed_.at(static_cast<std::size_t>(signal_number))) {
      sigaction(signal_number, &previous_.at(static_cast<std::size_t>(signal_number)), nullptr);
    }
  });
}
