// The progress display: nothing before its start, erased before other writes, stopped by a failure.
#include "platform/progress_display.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// RecordWrite is a plain function with no object behind it, so its record and its switch live at
// namespace scope and SetUp resets them for each test.
std::string written;
bool write_fails = false;

bool RecordWrite(std::string_view bytes) {
  // A refused write leaves no trace in the record.
  if (write_fails) {
    return false;
  }
  written.append(bytes);
  return true;
}

class ProgressDisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    written.clear();
    write_fails = false;
  }
  ProgressDisplay display_{RecordWrite};
};

TEST_F(ProgressDisplayTest, DrawsOnlyOnceStarted) {
  display_.Draw("ignored", 80);
  EXPECT_FALSE(display_.Drawing());
  EXPECT_EQ(written, "");
  display_.Start(true);
  display_.Draw("12 %", 80);
  EXPECT_EQ(written, "\r12 %\x1b[K");
  // The lock is released at the end of its block, before LockAndErase is called again.
  written.clear();
  { const auto lock = display_.LockAndErase(); }
  EXPECT_EQ(written, "\r\x1b[K");
  written.clear();
  { const auto lock = display_.LockAndErase(); }
  EXPECT_EQ(written, "") << "nothing is shown, so nothing is erased";
}

TEST_F(ProgressDisplayTest, BlanksWithoutEraseSequence) {
  display_.Start(false);
  display_.Draw("1234", 80);
  display_.Erase();
  EXPECT_EQ(written, "\r1234\r    \r");
}

TEST_F(ProgressDisplayTest, FailedWriteStopsTheLineForGood) {
  display_.Start(true);
  write_fails = true;
  display_.Draw("12 %", 80);
  EXPECT_FALSE(display_.Drawing());
  // Writes would succeed again from here, so an empty record at the end shows that the display
  // itself stays stopped, even after a second Start.
  write_fails = false;
  display_.Draw("13 %", 80);
  display_.Erase();
  display_.Start(true);
  EXPECT_EQ(written, "");
  EXPECT_FALSE(display_.Drawing());
}

}  // namespace
