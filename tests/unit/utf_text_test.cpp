// Lossless UTF-8 at the edges of the program's UTF-16 texts.
#include "text/utf_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using std::string_view_literals::operator""sv;

// The views are built with the sv suffix, so a NUL counts as content: "a\0b" is three bytes long.
// Without it the text would end at the NUL.
struct ByteCase {
  const char* name;
  std::string_view bytes;
};

// Valid text of every sequence length, and every kind of invalid input a
// shell can hand over as a name or a password.
const ByteCase kByteCases[] = {
    {"empty", ""sv},
    {"ascii", "plain name.txt"sv},
    {"two_byte", "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"sv},
    {"three_byte", "\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC"sv},
    {"four_byte", "\xF0\x9F\x98\x80"sv},
    {"largest_code_point", "\xF4\x8F\xBF\xBF"sv},
    {"nul_inside", "a\0b"sv},
    {"invalid_ff", "\xFF"sv},
    {"invalid_fe_inside_text",
     "ab\xFE"
     "cd"sv},
    {"lone_continuation", "\x80"sv},
    {"continuations_after_ascii", "a\x80\xBF"sv},
    {"truncated_two_byte", "\xC3"sv},
    {"truncated_three_byte", "\xE2\x82"sv},
    {"truncated_four_byte", "\xF0\x9F\x98"sv},
    {"truncated_then_ascii", "\xE2\x82z"sv},
    {"overlong_slash", "\xC0\xAF"sv},
    {"overlong_nul", "\xC0\x80"sv},
    {"overlong_three_byte", "\xE0\x80\xAF"sv},
    {"overlong_four_byte", "\xF0\x80\x80\xAF"sv},
    {"encoded_high_surrogate", "\xED\xA0\x80"sv},
    {"encoded_low_surrogate", "\xED\xB2\x80"sv},
    {"encoded_surrogate_pair", "\xED\xA0\xBD\xED\xB8\x80"sv},
    {"above_largest_code_point", "\xF4\x90\x80\x80"sv},
    {"five_byte_lead", "\xF8\x88\x80\x80\x80"sv},
    {"latin1_name", "caf\xE9.txt"sv},
    {"valid_after_invalid", "\xFF\xC3\xA9\xF0\x9F\x98\x80\x80"sv},
};

class Utf8RoundTrip : public testing::TestWithParam<ByteCase> {};

// Compares only the two ends of the trip. A decoder and an encoder that were wrong in matching
// ways would still pass, which is why Utf8Decode checks the units in between.
TEST_P(Utf8RoundTrip, BytesComeBackUnchanged) {
  const std::string_view bytes = GetParam().bytes;
  EXPECT_EQ(EncodeUtf8Lossless(DecodeUtf8Lossless(bytes)), bytes);
}

INSTANTIATE_TEST_SUITE_P(Utf8, Utf8RoundTrip, testing::ValuesIn(kByteCases),
                         [](const testing::TestParamInfo<ByteCase>& case_info) {
                           // The case name becomes part of the test's name, so it keeps to
                           // letters, digits and underscores.
                           return std::string(case_info.param.name);
                         });

// Every single byte and every pair of bytes: no input may be lost.
TEST(Utf8RoundTripExhaustive, EveryByteAndEveryPairComesBack) {
  // The outer loop covers the 256 single bytes and the inner one the 65536 pairs. ASSERT stops at
  // the first loss, so one mistake does not print thousands of failures.
  for (unsigned first = 0; first < 256; ++first) {
    const std::string one(1, static_cast<char>(first));
    ASSERT_EQ(EncodeUtf8Lossless(DecodeUtf8Lossless(one)), one) << "byte " << first;
    for (unsigned second = 0; second < 256; ++second) {
      const std::string two{static_cast<char>(first), static_cast<char>(second)};
      ASSERT_EQ(EncodeUtf8Lossless(DecodeUtf8Lossless(two)), two)
          << "bytes " << first << " " << second;
    }
  }
}

struct DecodeCase {
  const char* name;
  std::string_view bytes;
  std::u16string_view text;
};

// A byte that is not part of valid UTF-8 becomes the unit 0xDC00 plus its value, so FF gives DCFF
// and 80 gives DC80. A bad sequence is escaped byte by byte: E2 82 gives DCE2 DC82, and in C3 7A
// only C3 is escaped while the z stays.
const DecodeCase kDecodeCases[] = {
    {"ascii", "abc"sv, u"abc"},
    {"two_byte", "\xC5\xBC"sv, u"\u017C"},
    {"three_byte", "\xE2\x82\xAC"sv, u"\u20AC"},
    {"four_byte_is_a_surrogate_pair", "\xF0\x9F\x98\x80"sv, u"\xD83D\xDE00"},
    {"invalid_ff_is_escaped", "\xFF"sv, u"\xDCFF"},
    {"lone_continuation_is_escaped", "\x80"sv, u"\xDC80"},
    {"truncated_sequence_escapes_each_byte", "\xE2\x82"sv, u"\xDCE2\xDC82"},
    {"truncated_sequence_keeps_following_ascii", "\xC3z"sv, u"\xDCC3z"},
    {"overlong_escapes_each_byte", "\xC0\xAF"sv, u"\xDCC0\xDCAF"},
    {"encoded_surrogate_escapes_each_byte", "\xED\xA0\x80"sv, u"\xDCED\xDCA0\xDC80"},
};

class Utf8Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, GivesTheCodeUnits) {
  EXPECT_EQ(DecodeUtf8Lossless(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Utf8, Utf8Decode, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// Surrogates that are neither paired nor escapes take the three-byte form. DC7F lies just below
// DC80, the first escape, so it must give ED B1 BF and not a single byte.
TEST(Utf8Encode, LoneSurrogateThreeBytes) {
  EXPECT_EQ(EncodeUtf8Lossless(u"a\xD800"), "a\xED\xA0\x80"sv);
  EXPECT_EQ(EncodeUtf8Lossless(u"\xDC7F"), "\xED\xB1\xBF"sv);
}

// The encoder that works into a fixed buffer gives the same bytes however
// small the buffer, and never cuts a character.
TEST(Utf8Encode, IntoAFixedBuffer) {
  // One character of each kind: encoded lengths 1, 2, 3, 4, 1 for the escaped byte, 1 and 3 for
  // the lone surrogate, 15 bytes in all.
  const std::u16string text = u"a\u017C\u20AC\xD83D\xDE00\xDCFFz\xD800";
  const std::string whole = EncodeUtf8Lossless(text);
  // Starts at 4 because the surrogate pair needs four bytes at once; the last capacity, 16, leaves
  // a byte to spare.
  for (std::size_t capacity = 4; capacity <= whole.size() + 1; ++capacity) {
    std::string joined;
    std::u16string_view rest = text;
    while (!rest.empty()) {
      std::string chunk(capacity, '\0');
      std::size_t written = 0;
      const std::size_t taken = EncodeUtf8LosslessInto(rest, chunk, written);
      // Taken counts UTF-16 units and written counts bytes. Taking nothing would leave rest
      // unchanged and repeat this loop forever.
      ASSERT_GT(taken, 0U) << capacity;
      EXPECT_EQ(EncodeUtf8Lossless(rest.substr(0, taken)), chunk.substr(0, written));
      joined += chunk.substr(0, written);
      rest.remove_prefix(taken);
    }
    // This catches a split surrogate pair: its halves encoded apart give three bytes each instead
    // of four together, although each chunk would still match its own units.
    EXPECT_EQ(joined, whole) << capacity;
  }
  // Starts at 1 so that the check below proves the call sets it to 0 when nothing fits.
  std::size_t written = 1;
  EXPECT_EQ(EncodeUtf8LosslessInto(u"\u20AC", std::span<char>(), written), 0U);
  EXPECT_EQ(written, 0U);
}

}  // namespace
