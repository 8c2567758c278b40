/*
 * Joins the pieces of a message in a fixed stack buffer and sends them in one write when they fit,
 * otherwise piece by piece, with no heap allocation here. A filled message takes the same path
 * once its value has been checked for control characters, which are masked only for a terminal.
 */
#include "console_lines.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

// Room on the stack for a line, and for a name shown on a terminal.
constexpr std::size_t kLineRoom = 1024;

// One write where the pieces fit on the stack.
void WritePieces(ConsoleStream stream, std::span<const std::u16string_view> pieces) {
  std::array<char16_t, kLineRoom> whole{};
  std::size_t length = 0;
  for (const std::u16string_view piece : pieces) {
    length += piece.size();
  }
  if (length <= whole.size()) {
    auto end = whole.begin();
    for (const std::u16string_view piece : pieces) {
      end = std::copy(piece.begin(), piece.end(), end);
    }
    if (length != 0) {
      WriteConsoleText(stream, std::u16string_view(whole.data(), length));
    }
    return;
  }
  for (const std::u16string_view piece : pieces) {
    WriteConsoleText(stream, piece);
  }
}

bool HoldsTerminalControls(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), IsTerminalControl);
}

}  // namespace

void WriteLine(ConsoleStream stream, std::initializer_list<std::u16string_view> pieces) {
  WritePieces(stream, std::span<const std::u16string_view>(pieces.begin(), pieces.size()));
}

void WriteFilled(ConsoleStream stream, const FilledFormat& line,
                 std::initializer_list<std::u16string_view> after) {
  // Two pieces after the line give a count of 5; pieces past the fourth are not copied.
  constexpr std::size_t kMostAfter = 4;
  std::array<std::u16string_view, kMostAfter + 3> pieces{line.before, line.value, line.after};
  const std::size_t count = 3 + std::min(after.size(), kMostAfter);
  std::copy_n(after.begin(), count - 3, pieces.begin() + 3);
  std::array<char16_t, kLineRoom> shown{};
  if (!HoldsTerminalControls(line.value) || !ConsoleStreamIsTerminal(stream)) {
    WritePieces(stream, std::span(pieces.data(), count));
    return;
  }
  if (line.value.size() <= shown.size()) {
    // The masked text is a view that may lie in shown, so shown has to outlive the write.
    pieces[1] = ControlsShownAsQuestionMarks(line.value, shown);
    WritePieces(stream, std::span(pieces.data(), count));
    return;
  }
  // A name too long for the stack goes out a piece of it at a time.
  WriteConsoleText(stream, line.before);
  for (std::u16string_view rest = line.value; !rest.empty();) {
    const std::u16string_view part = ControlsShownAsQuestionMarks(rest, shown);
    WriteConsoleText(stream, part);
    // Advances by the length shown, so each part must be non-empty and match the value unit for
    // unit.
    rest.remove_prefix(part.size());
  }
  // Starts at the text after the value, since the first two pieces are already out.
  WritePieces(stream, std::span(pieces.data() + 2, count - 2));
}
