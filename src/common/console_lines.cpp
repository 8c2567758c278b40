#include "console_lines.h"

#include <array>

void WriteFilled(ConsoleStream stream, const FilledFormat& line) {
  // Put together on the stack, so that the line goes out in one write; a
  // line too long for that goes out piece by piece.
  std::array<char16_t, 1024> whole{};
  const std::size_t length = line.before.size() + line.value.size() + line.after.size();
  if (length <= whole.size()) {
    auto end = whole.begin();
    for (const std::u16string_view piece : {line.before, line.value, line.after}) {
      end = std::copy(piece.begin(), piece.end(), end);
    }
    WriteConsoleText(stream, std::u16string_view(whole.data(), length));
    return;
  }
  for (const std::u16string_view piece : {line.before, line.value, line.after}) {
    WriteConsoleText(stream, piece);
  }
}
