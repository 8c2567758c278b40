#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "platform/progress_display.h"
#include "system/descriptor_io.h"
#include "text/utf_text.h"

namespace {

// The signals that end a program waiting at a terminal: Ctrl-C, a kill,
// and the terminal going away.
constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

// The terminal's settings from before the key wait, for the handler.
termios saved_settings{};

// Set once the destination is standard output, which then takes no line.
bool output_moved = false;

int DescriptorOf(ConsoleStream stream) {
  return stream == ConsoleStream::Output && !output_moved ? STDOUT_FILENO : STDERR_FILENO;
}

// Writes every byte; a console that cannot take them is ignored.
void WriteEvery(int descriptor, std::string_view bytes) {
  std::size_t written = 0;
  WriteToDescriptor(descriptor, bytes.data(), bytes.size(), written);
}

void ReadOneByte() {
  unsigned char byte = 0;
  std::size_t count = 0;
  ReadFromDescriptor(STDIN_FILENO, &byte, 1, count);
}

// Gives the terminal its settings back, then ends the program as the
// signal does by default. Only async-signal-safe calls.
void RestoreTerminalAndEnd(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  // Blocked while its handler runs, the signal ends the program as soon as
  // the handler returns.
  raise(signal_number);
}

// While the terminal is without echo, the ending signals restore it first.
// A signal the program was started with ignored stays ignored.
class TerminalRestoredOnSignals {
 public:
  TerminalRestoredOnSignals() {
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
  }
  TerminalRestoredOnSignals(const TerminalRestoredOnSignals&) = delete;
  TerminalRestoredOnSignals& operator=(const TerminalRestoredOnSignals&) = delete;
  ~TerminalRestoredOnSignals() {
    for (std::size_t n = 0; n < kEndingSignals.size(); ++n) {
      if (installed_[n]) {
        sigaction(kEndingSignals[n], &previous_[n], nullptr);
      }
    }
  }

 private:
  std::array<struct sigaction, kEndingSignals.size()> previous_{};
  std::array<bool, kEndingSignals.size()> installed_{};
};

constexpr std::size_t kColumnsWhenUnknown = 80;

// A terminal without cursor control ("dumb", or none named) gets blanks
// instead of the erase sequence.
bool TerminalErasesLines() {
  const char* terminal = std::getenv("TERM");
  return terminal != nullptr && terminal[0] != '\0' && std::strcmp(terminal, "dumb") != 0;
}

std::size_t TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return kColumnsWhenUnknown;
  }
  return size.ws_col;
}

// Whether this process may write to the terminal now without being
// stopped: a background job of a terminal set to stop such writers would be.
bool InTerminalForeground() {
  const pid_t foreground = tcgetpgrp(STDERR_FILENO);
  return foreground < 0 || foreground == getpgrp();
}

// The progress line's bytes, to standard error's terminal.
bool WriteProgressBytes(std::string_view bytes) {
  std::size_t written = 0;
  return WriteToDescriptor(STDERR_FILENO, bytes.data(), bytes.size(), written) == ERROR_SUCCESS;
}

ProgressDisplay progress(WriteProgressBytes);

}  // namespace

bool StartProgressDisplay() {
  if (isatty(DescriptorOf(ConsoleStream::Output)) == 0 || isatty(STDERR_FILENO) == 0) {
    return false;
  }
  progress.Start(TerminalErasesLines());
  return true;
}

void DrawProgressLine(std::string_view line) {
  const auto lock = progress.Lock();
  if (progress.Drawing() && InTerminalForeground()) {
    progress.Draw(line, TerminalColumns());
  }
}

void EraseProgressLine() { progress.Erase(); }

void WriteConsoleText(ConsoleStream stream, std::u16string_view text) {
  const auto lock = progress.LockAndErase();
  // Encoded a chunk at a time on the stack: a report must still go out when
  // memory has run out.
  std::array<char, 1024> chunk{};
  while (!text.empty()) {
    std::size_t length = 0;
    text.remove_prefix(EncodeUtf8LosslessInto(text, chunk, length));
    WriteEvery(DescriptorOf(stream), std::string_view(chunk.data(), length));
  }
}

void WriteConsoleBytes(ConsoleStream stream, std::string_view bytes) {
  const auto lock = progress.LockAndErase();
  WriteEvery(DescriptorOf(stream), bytes);
}

void MoveOutputToStandardError() {
  const auto lock = progress.Lock();
  output_moved = true;
}

void WaitForKeyPress() {
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved_settings) != 0) {
    ReadOneByte();
    return;
  }
  termios raw = saved_settings;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  {
    const TerminalRestoredOnSignals restored_on_signals;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    ReadOneByte();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  }
}
