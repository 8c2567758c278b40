// The formats of the tools' messages: "%s" takes a text, "%d" a decimal
// number and "%x" a lower-case hexadecimal number without prefix. Filling
// one in copies nothing and allocates nothing, so that a message can still
// be written when memory has run out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

// A format with its placeholder filled in, as the three pieces to write one
// after the other. The pieces point into the format and the value.
struct FilledFormat {
  std::u16string_view before;
  std::u16string_view value;
  std::u16string_view after;
};

// The digits of a number, held in place.
class NumberDigits {
 public:
  NumberDigits(std::uint64_t number, unsigned base);
  std::u16string_view View() const;

 private:
  static constexpr std::size_t kMost = 20;  // 2^64 - 1 in decimal
  std::array<char16_t, kMost> digits_{};
  std::size_t first_ = kMost;
};

// The format with its first "%s" filled with the text.
FilledFormat FillText(std::u16string_view format, std::u16string_view text);

// The format with its first "%d" filled with the number's decimal digits.
FilledFormat FillDecimal(std::u16string_view format, const NumberDigits& digits);

// The format with its first "%x" filled with the number's hexadecimal digits.
FilledFormat FillHex(std::u16string_view format, const NumberDigits& digits);

// The pieces put together in the buffer, so that the whole text can go out
// in one write; empty when it does not fit.
std::u16string_view JoinInPlace(std::initializer_list<std::u16string_view> pieces,
                                std::span<char16_t> buffer);
std::u16string_view JoinInPlace(const FilledFormat& line, std::span<char16_t> buffer);

// Whether a terminal would act on the unit instead of showing it: a C0 or
// C1 control character or DEL, also as a byte that is not UTF-8 (kept as
// U+DC80..U+DC9F), which a terminal of 8-bit controls takes as C1.
bool IsTerminalControl(char16_t unit);

// The text copied into the buffer with each such unit as '?', as ls shows
// a name on a terminal; as much of it as the buffer holds.
std::u16string_view ControlsShownAsQuestionMarks(std::u16string_view text,
                                                 std::span<char16_t> buffer);
