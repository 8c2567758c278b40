// The console on Linux: UTF-8 to descriptors 1 and 2, the progress line, the key wait.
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

int DescriptorOf(ConsoleStream stream) {
  return stream == ConsoleStream::Output ? STDOUT_FILENO : STDERR_FILENO;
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

// Blanks instead of the erase sequence for a terminal without cursor control ("dumb", none).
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

// A background job of a terminal that stops such writers would be stopped by the write.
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

bool StartProgressDisplay(ConsoleStream lines) {
  if (isatty(DescriptorOf(lines)) == 0 || isatty(STDERR_FILENO) == 0) {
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
  // A chunk at a time on the stack: a report must still go out when memory has run out.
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

void WaitForKeyPress() {
  const TerminalSettingsChange single_keys(STDIN_FILENO, TerminalSettingsChange::Form::kSingleKeys);
  ReadOneByte();
}
