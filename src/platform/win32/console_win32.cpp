// The console on Windows: UTF-16 to a console, UTF-8 elsewhere, leaving the last error as it was.
#include <algorithm>
#include <array>
#include <atomic>
#include <string>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/progress_display.h"
#include "platform/win32/console_modes.h"
#include "text/line_in_place.h"
#include "text/utf_text.h"

namespace {

// The tools read the last error after reporting a failure.
class LastErrorKeeper {
 public:
  LastErrorKeeper() : code_(GetLastError()) {}
  ~LastErrorKeeper() { SetLastError(code_); }
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

 private:
  DWORD code_;
};

HANDLE StreamHandle(ConsoleStream stream) {
  return GetStdHandle(stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsUsableHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != FALSE;
}

// Largest piece handed to one write call.
constexpr std::size_t kMaxChunk = 16384;

// Stops at the first write that fails or takes nothing.
template <typename Unit, typename WriteChunk>
void WriteAll(std::basic_string_view<Unit> text, WriteChunk write) {
  while (!text.empty()) {
    DWORD written = 0;
    if (write(text.data(), static_cast<DWORD>(std::min(text.size(), kMaxChunk)), &written) ==
            FALSE ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

void WriteAllBytes(HANDLE handle, std::string_view bytes) {
  WriteAll(bytes, [handle](const char* data, DWORD length, DWORD* written) {
    return WriteFile(handle, data, length, written, nullptr);
  });
}

void WriteAllUnits(HANDLE handle, std::u16string_view text) {
  WriteAll(text, [handle](const char16_t* data, DWORD length, DWORD* written) {
    return WriteConsoleW(handle, data, length, written, nullptr);
  });
}

// The input's mode from before a change, while the change lasts.
std::atomic<bool> input_mode_changed{false};
std::atomic<DWORD> input_mode_before{0};

void WaitForConsoleKey(HANDLE input) {
  const DWORD mode =
      ChangeInputMode(input, static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT), 0);
  for (;;) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (ReadConsoleInputW(input, &record, 1, &count) == FALSE || count == 0) {
      break;
    }
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != FALSE) {
      break;
    }
  }
  GiveBackInputMode(input, mode);
}

constexpr std::size_t kColumnsWhenUnknown = 80;

// The narrower of the screen buffer and its window, so that a line neither wraps nor hides.
std::size_t ConsoleColumns(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (GetConsoleScreenBufferInfo(console, &information) == FALSE) {
    return kColumnsWhenUnknown;
  }
  const int window = information.srWindow.Right - information.srWindow.Left + 1;
  const int columns = std::min<int>(window, information.dwSize.X);
  return columns > 0 ? static_cast<std::size_t>(columns) : kColumnsWhenUnknown;
}

// As UTF-16 to standard error's console, which takes a carriage return but no erase sequence.
bool WriteProgressBytes(std::string_view bytes) {
  const LastErrorKeeper keeper;
  std::array<char16_t, LineInPlace::kLongest * 2 + 8> units{};
  const std::size_t length = std::min(bytes.size(), units.size());
  std::transform(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length), units.begin(),
                 [](char byte) { return static_cast<char16_t>(byte); });
  HANDLE console = StreamHandle(ConsoleStream::Error);
  DWORD written = 0;
  return IsUsableHandle(console) &&
         WriteConsoleW(console, units.data(), static_cast<DWORD>(length), &written, nullptr) !=
             FALSE &&
         written == length;
}

ProgressDisplay progress(WriteProgressBytes);

}  // namespace

DWORD ChangeInputMode(HANDLE input, DWORD bits_off, DWORD bits_on) {
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  input_mode_before = mode;
  input_mode_changed = true;
  SetConsoleMode(input, (mode & ~bits_off) | bits_on);
  return mode;
}

void GiveBackInputMode(HANDLE input, DWORD before) {
  SetConsoleMode(input, before);
  input_mode_changed = false;
}

void RestoreConsoleModes() {
  if (input_mode_changed.exchange(false)) {
    const LastErrorKeeper keeper;
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), input_mode_before);
  }
}

bool StartProgressDisplay(ConsoleStream lines) {
  const LastErrorKeeper keeper;
  HANDLE output = StreamHandle(lines);
  HANDLE error = StreamHandle(ConsoleStream::Error);
  if (!IsUsableHandle(output) || !IsUsableHandle(error) || !IsConsole(output) ||
      !IsConsole(error)) {
    return false;
  }
  progress.Start(false);
  return true;
}

void DrawProgressLine(std::string_view line) {
  const auto lock = progress.Lock();
  if (progress.Drawing()) {
    const LastErrorKeeper keeper;
    progress.Draw(line, ConsoleColumns(StreamHandle(ConsoleStream::Error)));
  }
}

void EraseProgressLine() { progress.Erase(); }

void WriteConsoleText(ConsoleStream stream, std::u16string_view text) {
  const LastErrorKeeper keeper;
  const auto lock = progress.LockAndErase();
  HANDLE handle = StreamHandle(stream);
  if (!IsUsableHandle(handle)) {
    return;
  }
  if (IsConsole(handle)) {
    WriteAllUnits(handle, text);
  } else {
    // A chunk at a time on the stack: a report must still go out when memory has run out.
    std::array<char, 1024> chunk{};
    while (!text.empty()) {
      std::size_t length = 0;
      text.remove_prefix(EncodeUtf8LosslessInto(text, chunk, length));
      WriteAllBytes(handle, std::string_view(chunk.data(), length));
    }
  }
}

bool ConsoleStreamIsTerminal(ConsoleStream stream) {
  const LastErrorKeeper keeper;
  const auto lock = progress.Lock();
  HANDLE handle = StreamHandle(stream);
  return IsUsableHandle(handle) && IsConsole(handle);
}

void WriteConsoleBytes(ConsoleStream stream, std::string_view bytes) {
  const LastErrorKeeper keeper;
  const auto lock = progress.LockAndErase();
  HANDLE handle = StreamHandle(stream);
  if (IsUsableHandle(handle)) {
    WriteAllBytes(handle, bytes);
  }
}

void WaitForKeyPress() {
  const LastErrorKeeper keeper;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsUsableHandle(input)) {
    return;
  }
  if (IsConsole(input)) {
    WaitForConsoleKey(input);
    return;
  }
  char byte = 0;
  DWORD read = 0;
  ReadFile(input, &byte, 1, &read, nullptr);
}
