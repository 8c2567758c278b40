// The messages' formats ("%s", "%d", "%x"), filled in without copying or allocating.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

// The three pieces to write one after the other, pointing into the format and the value.
struct FilledFormat {
  std::u16string_view before;
  std::u16string_view value;
  std::u16string_view after;
};

class NumberDigits {
 public:
  NumberDigits(std::uint64_t number, unsigned base);
  std::u16string_view View() const;

 private:
  static constexpr std::size_t kMost = 20;  // 2^64 - 1 in decimal
  std::array<char16_t, kMost> digits_{};
  std::size_t first_ = kMost;
};

// The first placeholder of the format filled in.
FilledFormat FillText(std::u16string_view format, std::u16string_view text);
FilledFormat FillDecimal(std::u16string_view format, const NumberDigits& digits);
FilledFormat FillHex(std::u16string_view format, const NumberDigits& digits);

// So that a whole text goes out in one write; empty when it does not fit.
std::u16string_view JoinInPlace(std::initializer_list<std::u16string_view> pieces,
                                std::span<char16_t> buffer);
std::u16string_view JoinInPlace(const FilledFormat& line, std::span<char16_t> buffer);

// C0, DEL and C1, also as a byte that is not UTF-8 (U+DC80..U+DC9F), which 8-bit terminals obey.
bool IsTerminalControl(char16_t unit);

// As ls shows a name on a terminal; as much of it as the buffer holds.
std::u16string_view ControlsShownAsQuestionMarks(std::u16string_view text,
                                                 std::span<char16_t> buffer);
