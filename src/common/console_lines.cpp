#include "console_lines.h"

#include <array>

void WriteLine(ConsoleStream stream, std::initializer_list<std::u16string_view> pieces) {
  // Put together on the stack, so that the line goes out in one write; a
  // line too long for that goes out piece by piece.
  std::array<char16_t, 1024> whole{};
  const std::u16string_view joined = JoinInPlace(pieces, whole);
  if (!joined.empty()) {
    WriteConsoleText(stream, joined);
    return;
  }
  for (const std::u16string_view piece : pieces) {
    WriteConsoleText(stream, piece);
  }
}

void WriteFilled(ConsoleStream stream, const FilledFormat& line) {
  WriteLine(stream, {line.before, line.value, line.after});
}
