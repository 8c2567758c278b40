// The progress line's text, and when it is drawn.
#include "progress/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "progress/progress_meter.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * 1024;
constexpr std::uint64_t kGiB = kMiB * 1024;

// The label becomes part of the gtest name, so it must be unique in the table and made of
// characters a test name may hold. The expected line is compared character for character,
// including the spaces that pad the percentage to three places.
struct LineCase {
  const char* label;
  std::uint64_t done;
  std::optional<std::uint64_t> total;  // none for a stream
  std::chrono::nanoseconds elapsed;
  std::string_view line;
};

const LineCase kLineCases[] = {
    {"NothingDoneYet", 0, 1000, seconds(1), "  0%  0 B of 1000 B  0 B/s  --:-- left"},
    {"BytesBelowAKibibyte", 500, 1000, seconds(1), " 50%  500 B of 1000 B  500 B/s  0:01 left"},
    {"Half", 512 * kMiB, kGiB, seconds(2), " 50%  512.0 MiB of 1.0 GiB  256.0 MiB/s  0:02 left"},
    {"AllDone", kGiB, kGiB, seconds(4), "100%  1.0 GiB of 1.0 GiB  256.0 MiB/s  0:00 left"},
    {"OneByteShortIsNotAll", kGiB - 1, kGiB, seconds(4),
     " 99%  1.0 GiB of 1.0 GiB  256.0 MiB/s  0:01 left"},
    // A source that grew while it was read.
    {"MoreThanTheTotal", 3 * kKiB, 2 * kKiB, seconds(1),
     "100%  3.0 KiB of 2.0 KiB  3.0 KiB/s  0:00 left"},
    {"ExactlyAKibibyte", kKiB, 10 * kKiB, seconds(1),
     " 10%  1.0 KiB of 10.0 KiB  1.0 KiB/s  0:09 left"},
    {"RoundsUpIntoTheNextUnit", kMiB - 20, 2 * kMiB, seconds(1),
     " 49%  1.0 MiB of 2.0 MiB  1.0 MiB/s  0:02 left"},
    {"TimeLeftRoundsUp", 500, 1001, seconds(1), " 49%  500 B of 1001 B  500 B/s  0:02 left"},
    {"MinutesLeft", 100 * kMiB, 10 * kGiB, seconds(10),
     "  0%  100.0 MiB of 10.0 GiB  10.0 MiB/s  16:54 left"},
    {"HoursLeft", kMiB, 10 * kGiB, seconds(10),
     "  0%  1.0 MiB of 10.0 GiB  102.4 KiB/s  28:26:30 left"},
    {"TooLongToTell", kKiB, 10 * kGiB, seconds(10),
     "  0%  1.0 KiB of 10.0 GiB  102 B/s  --:-- left"},
    {"LargestTotalDoesNotOverflow", std::numeric_limits<std::uint64_t>::max() / 2,
     std::numeric_limits<std::uint64_t>::max(), seconds(1000),
     " 50%  8.0 EiB of 16.0 EiB  8.2 PiB/s  16:40 left"},
    // A stream: what is done and the rate, no percentage, no time left.
    {"StreamNothingYet", 0, std::nullopt, seconds(1), "0 B  0 B/s"},
    {"StreamBytes", 1000, std::nullopt, seconds(2), "1000 B  500 B/s"},
    {"StreamMebibytes", 300 * kMiB, std::nullopt, seconds(2), "300.0 MiB  150.0 MiB/s"},
    {"StreamPastAnyFile", std::numeric_limits<std::uint64_t>::max(), std::nullopt, seconds(1000),
     "16.0 EiB  16.4 PiB/s"},
};

class LineText : public testing::TestWithParam<LineCase> {};

TEST_P(LineText, ShowsEachPart) {
  const LineCase& test = GetParam();
  EXPECT_EQ(ProgressLine(test.done, test.total, test.elapsed).View(), test.line);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineText, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& case_info) {
                           return std::string(case_info.param.label);
                         });

// Due changes the pacer: an answer of true also counts as a drawing, so the order of these calls
// is part of the test. Nothing is due during the first second.
TEST(LinePacing, QuietThenTenTimesASecond) {
  ProgressPacer pacer;
  EXPECT_FALSE(pacer.Due(milliseconds(0)));
  EXPECT_FALSE(pacer.Due(milliseconds(999)));
  EXPECT_TRUE(pacer.Due(milliseconds(1000)));
  // The same instant asked twice is due once, because the call above has already restarted the
  // tenth of a second.
  EXPECT_FALSE(pacer.Due(milliseconds(1000)));
  EXPECT_FALSE(pacer.Due(milliseconds(1099)));
  EXPECT_TRUE(pacer.Due(milliseconds(1100)));
  // The tenth of a second counts from the last drawing, not a fixed beat.
  EXPECT_TRUE(pacer.Due(milliseconds(1350)));
  // This is 99 ms after the drawing at 1350. A fixed beat from 1000 would have had a tick at 1400
  // and been due here.
  EXPECT_FALSE(pacer.Due(milliseconds(1449)));
  EXPECT_TRUE(pacer.Due(seconds(60)));
}

}  // namespace
