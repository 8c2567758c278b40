// The bytes a password key is made from: for N UTF-16 code units, the first
// N bytes of the UTF-16LE encoding.
#include "text/password_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using std::string_view_literals::operator""sv;

std::string BytesOf(std::u16string_view password) {
  const PasswordBytes bytes(password);
  EXPECT_TRUE(bytes.Made());
  return {bytes.View().begin(), bytes.View().end()};
}

struct PasswordCase {
  const char* name;
  std::u16string_view password;
  std::string_view bytes;
};

const PasswordCase kPasswordCases[] = {
    {"empty", u"", ""sv},
    {"one_unit", u"a", "a"sv},
    {"odd_length", u"abc", "a\0b"sv},
    {"even_length", u"abcd", "a\0b\0"sv},
    {"non_ascii", u"za\u017C\u00F3\u0142\u0107", "z\0a\0\x7C\x01"sv},
    {"non_ascii_odd", u"\u0142\u20AC\u00F3", "\x42\x01\xAC"sv},
    {"surrogate_pair_whole", u"\xD83D\xDE00", "\x3D\xD8"sv},
    {"surrogate_pair_cut", u"ab\xD83D\xDE00x", "a\0b\0\x3D"sv},
    {"escaped_byte", u"\xDCFF", "\xFF"sv},
};

class PasswordBytesRule : public testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordBytesRule, FirstNBytesOfUtf16Le) {
  EXPECT_EQ(BytesOf(GetParam().password), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(PasswordBytes, PasswordBytesRule, testing::ValuesIn(kPasswordCases),
                         [](const testing::TestParamInfo<PasswordCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// Only the first half of the encoding counts, so the second half of an
// ASCII password does not change the key.
TEST(PasswordBytes, SecondHalfDoesNotCount) {
  EXPECT_EQ(BytesOf(u"abcd"), BytesOf(u"abXY"));
  EXPECT_NE(BytesOf(u"abcd"), BytesOf(u"aXcd"));
}

}  // namespace
