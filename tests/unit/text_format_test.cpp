// The message formats: "%s" a text, "%d" decimal, "%x" lower-case
// hexadecimal without prefix or leading zeros.
#include "text/text_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::u16string Joined(const FilledFormat& line) {
  return std::u16string(line.before) + std::u16string(line.value) + std::u16string(line.after);
}

struct NumberCase {
  std::uint64_t number;
  std::u16string_view decimal;
  std::u16string_view hex;
};

const NumberCase kNumberCases[] = {
    {0, u"0", u"0"},
    {5, u"5", u"5"},
    {0x20, u"32", u"20"},
    {0xce, u"206", u"ce"},
    {396, u"396", u"18c"},
    {0x80090016, u"2148073494", u"80090016"},
    {0x8007000e, u"2147942414", u"8007000e"},
    {0xffffffff, u"4294967295", u"ffffffff"},
};

class NumberFormat : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberFormat, DecimalAndHexadecimal) {
  EXPECT_EQ(NumberDigits(GetParam().number, 10).View(), GetParam().decimal);
  EXPECT_EQ(NumberDigits(GetParam().number, 16).View(), GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(TextFormat, NumberFormat, testing::ValuesIn(kNumberCases));

TEST(TextFormat, FillsThePlaceholder) {
  EXPECT_EQ(Joined(FillText(u"The source plaintext file, %s, is open. \n", u"z\u017C\xDCFF.txt")),
            u"The source plaintext file, z\u017C\xDCFF.txt, is open. \n");
  const NumberDigits length(396, 10);
  EXPECT_EQ(Joined(FillDecimal(u"The key BLOB is %d bytes long. \n", length)),
            u"The key BLOB is 396 bytes long. \n");
  const NumberDigits code(0x8007000e, 16);
  EXPECT_EQ(Joined(FillHex(u"Error number %x.\n", code)), u"Error number 8007000e.\n");
  EXPECT_EQ(Joined(FillText(u"no placeholder\n", u"x")), u"no placeholder\n");
}

TEST(TextFormat, PercentSignsInValueKept) {
  EXPECT_EQ(Joined(FillText(u"file %s open", u"100%d %s.txt")), u"file 100%d %s.txt open");
}

// C0, DEL, C1 and C1's bytes that are not UTF-8 become '?'; everything else stays.
TEST(TerminalControls, ShowAsQuestionMarks) {
  // U+DC9B and U+DCA0 stand for the bytes 9b and a0, which are not UTF-8.
  const std::u16string name =
      u"a\u001b[2J\u0007\u007f\u009b" + std::u16string{0xdc9b, 0xdca0} + u"\u00e9\u202e.txt";
  std::array<char16_t, 64> shown{};
  EXPECT_EQ(ControlsShownAsQuestionMarks(name, shown),
            u"a?[2J????" + std::u16string{0xdca0} + u"\u00e9\u202e.txt");
  std::array<char16_t, 3> short_buffer{};
  EXPECT_EQ(ControlsShownAsQuestionMarks(name, short_buffer), u"a?[");
}

}  // namespace
