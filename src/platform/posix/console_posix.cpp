#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "platform/console.h"
#include "utf_text.h"

namespace {

int DescriptorOf(ConsoleStream stream) {
  return stream == ConsoleStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

// Writes every byte; a console that cannot take them is ignored.
void WriteEvery(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(descriptor, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

void ReadOneByte() {
  unsigned char byte = 0;
  while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

void WriteConsoleText(ConsoleStream stream, std::u16string_view text) {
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
  WriteEvery(DescriptorOf(stream), bytes);
}

void WaitForKeyPress() {
  termios saved{};
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved) != 0) {
    ReadOneByte();
    return;
  }
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  ReadOneByte();
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}
