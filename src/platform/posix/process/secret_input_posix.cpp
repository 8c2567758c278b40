// The password channel on Linux: any open descriptor, a terminal among them, read with read(2).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/secret_input.h"
#include "platform/secret_line.h"
#include "process/terminal_settings.h"
#include "system/descriptor_io.h"
#include "text/utf_text.h"

namespace {

// Or to standard error when the descriptor was opened for reading alone.
void WriteToTerminal(int descriptor, std::u16string_view text) {
  std::array<char, 256> bytes{};
  std::size_t length = 0;
  EncodeUtf8LosslessInto(text, bytes, length);
  std::size_t written = 0;
  if (WriteToDescriptor(descriptor, bytes.data(), length, written) != ERROR_SUCCESS) {
    WriteToDescriptor(STDERR_FILENO, bytes.data(), length, written);
  }
}

SecretLine ReadLineBytes(int descriptor, std::span<char> line, std::size_t& length, DWORD& code) {
  return ReadLineOfBytes(
      [&](char& byte) {
        std::size_t count = 0;
        code = ReadFromDescriptor(descriptor, &byte, 1, count);
        if (code != ERROR_SUCCESS) {
          return ByteRead::kFailed;
        }
        return count == 0 ? ByteRead::kEnd : ByteRead::kByte;
      },
      line, length);
}

}  // namespace

SecretInput OpenSecretInput(int descriptor, bool& terminal) {
  if (fcntl(descriptor, F_GETFD) < 0) {
    return SecretInput::kNotOpen;
  }
  terminal = isatty(descriptor) != 0;
  return SecretInput::kReady;
}

SecretLine ReadSecretLine(int descriptor, std::u16string_view prompt, std::span<char> line,
                          std::size_t& length, DWORD& code) {
  if (isatty(descriptor) == 0) {
    return ReadLineBytes(descriptor, line, length, code);
  }
  SecretLine read = SecretLine::kRead;
  {
    // Off before the prompt shows, so that nothing typed after it is echoed.
    const TerminalSettingsChange no_echo(descriptor, TerminalSettingsChange::Form::kNoEcho);
    WriteToTerminal(descriptor, prompt);
    read = ReadLineBytes(descriptor, line, length, code);
    if (read == SecretLine::kTooLong) {
      // The rest of the line is not left for the shell to read.
      tcflush(descriptor, TCIFLUSH);
    }
  }
  WriteToTerminal(descriptor, u"\n");
  return read;
}
