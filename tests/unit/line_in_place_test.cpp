// A line drawn over itself in place: what goes to the terminal for each
// drawing and for the erasing.
#include "text/line_in_place.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LineInPlace, DrawsAndErases) {
  LineInPlace line(true);
  EXPECT_FALSE(line.Shown());
  EXPECT_EQ(line.Erase(), "");
  EXPECT_EQ(line.Draw("  5%  long text", 80), "\r  5%  long text\x1b[K");
  EXPECT_EQ(line.Draw(" 10%  short", 80), "\r 10%  short\x1b[K");
  EXPECT_TRUE(line.Shown());
  EXPECT_EQ(line.Erase(), "\r\x1b[K");
  EXPECT_FALSE(line.Shown());
  EXPECT_EQ(line.Erase(), "");
}

TEST(LineInPlace, BlanksWithoutTheSequence) {
  LineInPlace line(false);
  EXPECT_EQ(line.Draw("abcdef", 80), "\rabcdef");
  EXPECT_EQ(line.Draw("ab", 80), "\rab    ");
  EXPECT_EQ(line.Draw("abcd", 80), "\rabcd");
  // The row holds "abcd" and blanks: only the text is blanked out.
  EXPECT_EQ(line.Erase(), "\r    \r");
  EXPECT_EQ(line.Erase(), "");
}

TEST(LineInPlace, IsCutOneColumnShortOfTheWidth) {
  LineInPlace line(true);
  EXPECT_EQ(line.Draw("abcdef", 4), "\rabc\x1b[K");
  EXPECT_EQ(line.Draw("abcdef", 1), "\r\x1b[K");
  EXPECT_FALSE(line.Shown());
  EXPECT_EQ(line.Draw("abcdef", 0), "\r\x1b[K");
  const std::string wide(LineInPlace::kLongest + 50, 'x');
  EXPECT_EQ(line.Draw(wide, 1000), "\r" + std::string(LineInPlace::kLongest, 'x') + "\x1b[K");

  LineInPlace blanks(false);
  EXPECT_EQ(blanks.Draw(wide, 1000), "\r" + std::string(LineInPlace::kLongest, 'x'));
  EXPECT_EQ(blanks.Draw("", 1000), "\r" + std::string(LineInPlace::kLongest, ' '));
  EXPECT_FALSE(blanks.Shown());
}

}  // namespace
