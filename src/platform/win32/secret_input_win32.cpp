// The password channel on Windows: descriptor 0 alone, the console read a key at a time.
#include <array>

#include "platform/console.h"
#include "platform/secret_input.h"
#include "platform/secret_line.h"
#include "platform/win32/console_modes.h"
#include "text/utf_text.h"

namespace {

// No UTF-16 unit takes less than a byte of UTF-8.
constexpr std::size_t kLongestTyped = 4097;

bool IsUsableHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Or to standard error where the screen cannot be opened.
void WriteToConsoleScreen(std::u16string_view text) {
  HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD written = 0;
  if (!IsUsableHandle(screen) || WriteConsoleW(screen, text.data(), static_cast<DWORD>(text.size()),
                                               &written, nullptr) == FALSE) {
    WriteConsoleText(ConsoleStream::Error, text);
  }
  if (IsUsableHandle(screen)) {
    CloseHandle(screen);
  }
}

SecretLine ReadFileLine(HANDLE input, std::span<char> line, std::size_t& length, DWORD& code) {
  return ReadLineOfBytes(
      [&](char& byte) {
        DWORD count = 0;
        if (ReadFile(input, &byte, 1, &count, nullptr) == FALSE) {
          code = GetLastError();
          // A pipe whose writer has gone has come to its end.
          return code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF ? ByteRead::kEnd
                                                                       : ByteRead::kFailed;
        }
        return count == 0 ? ByteRead::kEnd : ByteRead::kByte;
      },
      line, length);
}

// Key by key (Wine's line editing would echo whatever the mode); a line too long is read to its
// end and dropped, not left for the shell.
SecretLine ReadConsoleLine(HANDLE input, std::span<char> line, std::size_t& length, DWORD& code) {
  std::array<char16_t, kLongestTyped> typed{};
  std::size_t count = 0;
  bool too_long = false;
  SecretLine read = SecretLine::kRead;
  for (;;) {
    wchar_t key = 0;
    DWORD keys = 0;
    if (ReadConsoleW(input, &key, 1, &keys, nullptr) == FALSE) {
      code = GetLastError();
      read = SecretLine::kReadFailed;
      break;
    }
    if (keys == 0 || key == L'\r' || key == L'\n') {
      break;
    }
    if (key == L'\b') {
      if (count > 0 && typed[count - 1] >= 0xDC00 && typed[count - 1] <= 0xDFFF && count > 1) {
        --count;
      }
      count = count > 0 ? count - 1 : 0;
      continue;
    }
    if (count == typed.size()) {
      too_long = true;
      continue;
    }
    typed[count++] = static_cast<char16_t>(key);
  }
  length = 0;
  if (read == SecretLine::kRead) {
    const std::u16string_view text(typed.data(), count);
    if (EncodeUtf8LosslessInto(text, line, length) < text.size()) {
      too_long = true;
    }
    read = too_long ? SecretLine::kTooLong : SecretLine::kRead;
  }
  SecureZeroMemory(typed.data(), sizeof(typed));
  return read;
}

}  // namespace

SecretInput OpenSecretInput(int descriptor, bool& terminal) {
  if (descriptor != 0) {
    return SecretInput::kOnlyStandardInput;
  }
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsUsableHandle(input)) {
    return SecretInput::kNotOpen;
  }
  DWORD mode = 0;
  terminal = GetConsoleMode(input, &mode) != FALSE;
  return SecretInput::kReady;
}

SecretLine ReadSecretLine(int /*descriptor*/, std::u16string_view prompt, std::span<char> line,
                          std::size_t& length, DWORD& code) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode) == FALSE) {
    return ReadFileLine(input, line, length, code);
  }
  // Off before the prompt shows, so that nothing typed after it is echoed.
  const DWORD before =
      ChangeInputMode(input, static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT),
                      static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
  WriteToConsoleScreen(prompt);
  const SecretLine read = ReadConsoleLine(input, line, length, code);
  GiveBackInputMode(input, before);
  WriteToConsoleScreen(u"\n");
  return read;
}
