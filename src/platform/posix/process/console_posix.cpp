#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "platform/progress_display.h"
#include "process/terminal_settings.h"
#include "system/descriptor_io.h"
#include "text/utf_text.h"

namespace {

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

bool ConsoleStreamIsTerminal(ConsoleStream stream) {
  const auto lock = progress.Lock();
  return isatty(DescriptorOf(stream)) != 0;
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
  const TerminalSettingsChange single_keys(STDIN_FILENO, TerminalSettingsChange::Form::kSingleKeys);
  ReadOneByte();
}
