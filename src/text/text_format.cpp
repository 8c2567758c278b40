#include "text/text_format.h"

#include <algorithm>

namespace {

FilledFormat Fill(std::u16string_view format, std::u16string_view placeholder,
                  std::u16string_view value) {
  const std::size_t at = format.find(placeholder);
  if (at == std::u16string_view::npos) {
    return {format, {}, {}};
  }
  return {format.substr(0, at), value, format.substr(at + placeholder.size())};
}

}  // namespace

NumberDigits::NumberDigits(std::uint64_t number, unsigned base) {
  constexpr std::u16string_view kDigits = u"0123456789abcdef";
  do {
    digits_.at(--first_) = kDigits[number % base];
    number /= base;
  } while (number != 0);
}

std::u16string_view NumberDigits::View() const { return {digits_.data() + first_, kMost - first_}; }

FilledFormat FillText(std::u16string_view format, std::u16string_view text) {
  return Fill(format, u"%s", text);
}

FilledFormat FillDecimal(std::u16string_view format, const NumberDigits& digits) {
  return Fill(format, u"%d", digits.View());
}

FilledFormat FillHex(std::u16string_view format, const NumberDigits& digits) {
  return Fill(format, u"%x", digits.View());
}

std::u16string_view JoinInPlace(std::initializer_list<std::u16string_view> pieces,
                                std::span<char16_t> buffer) {
  std::size_t length = 0;
  for (const std::u16string_view piece : pieces) {
    length += piece.size();
  }
  if (length > buffer.size()) {
    return {};
  }
  auto end = buffer.begin();
  for (const std::u16string_view piece : pieces) {
    end = std::copy(piece.begin(), piece.end(), end);
  }
  return {buffer.data(), length};
}

std::u16string_view JoinInPlace(const FilledFormat& line, std::span<char16_t> buffer) {
  return JoinInPlace({line.before, line.value, line.after}, buffer);
}

bool IsTerminalControl(char16_t unit) {
  return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f) || (unit >= 0xdc80 && unit <= 0xdc9f);
}

std::u16string_view ControlsShownAsQuestionMarks(std::u16string_view text,
                                                 std::span<char16_t> buffer) {
  const std::size_t length = std::min(text.size(), buffer.size());
  std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), buffer.begin(),
                 [](char16_t unit) { return IsTerminalControl(unit) ? u'?' : unit; });
  return {buffer.data(), length};
}
