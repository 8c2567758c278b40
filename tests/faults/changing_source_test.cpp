// A source truncated, extended or rewritten during a run fails the read step, never succeeds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "expected_output.h"
#include "fault_fixture.h"

namespace {

constexpr const char* kPassword = "changing-password";
constexpr std::uint32_t kHandleEof = 0x26;
constexpr std::uint32_t kMoreData = 0xea;
constexpr std::uint32_t kFileInvalid = 0x3ee;
// Past the length at which a reader takes its I/O thread.
constexpr std::size_t kPlaintextLength = std::size_t{3} * 1024 * 1024 + 123;

std::string_view ReadFailure(Tool tool) {
  return tool == Tool::kPack ? "Error reading plaintext!\n" : "Error reading from source file!\n";
}

struct Change {
  const char* name;
  void (*apply)(const std::string& path);
  std::uint32_t code;
};

const Change kChanges[] = {
    {"truncated", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 300000), 0); },
     kHandleEof},
    {"extended",
     [](const std::string& path) {
       const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
       ASSERT_GE(descriptor, 0);
       const std::string more = PatternBytes(5000, 53);
       EXPECT_EQ(write(descriptor, more.data(), more.size()), static_cast<ssize_t>(more.size()));
       close(descriptor);
     },
     kMoreData},
    // As dd conv=notrunc does: 4 bytes that the run has read, 4 it has not.
    {"rewritten in place",
     [](const std::string& path) {
       const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
       ASSERT_GE(descriptor, 0);
       EXPECT_EQ(pwrite(descriptor, "ABCD", 4, 10), 4);
       EXPECT_EQ(pwrite(descriptor, "WXYZ", 4, kPlaintextLength - 10), 4);
       close(descriptor);
     },
     kFileInvalid},
};

class ChangingSource : public ScratchTest {};

TEST_F(ChangingSource, ChangedSourceFailsTheRead) {
  const std::string plaintext = PatternBytes(kPlaintextLength, 52);
  for (const Change& change : kChanges) {
    for (const ToolMode& run : kToolModes) {
      const std::string name = NameOf(run) + ", the source " + change.name;
      // A fresh source of the mode each time, for the change to apply to.
      scratch_.Write("plain.bin", plaintext);
      for (const char* made : {"password.bin", "key-blob.bin", "out.bin"}) {
        unlink(scratch_.PathOf(made).c_str());
      }
      ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "password.bin", kPassword}).exit_status, 0);
      PlantTestPair(home_);
      ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "key-blob.bin"}).exit_status, 0);
      const std::string source = SourceOf(run);

      // Stopped at its second read of the source, the other program's
      // change comes while the run is under way.
      const ProcessResult result = Run(run.tool, ModeArguments(run, source, "out.bin", kPassword),
                                       {{"VAULTPACK_FAULT", "read"},
                                        {"VAULTPACK_FAULT_PATH", source},
                                        {"VAULTPACK_FAULT_AT", "2"},
                                        {"VAULTPACK_FAULT_ACTION", "stop"}},
                                       [&](pid_t) { change.apply(scratch_.PathOf(source)); });
      EXPECT_EQ(result.stops, 1) << name;
      EXPECT_EQ(result.signal, 0) << name;
      EXPECT_EQ(result.exit_status, 3) << name;
      EXPECT_EQ(result.standard_error, FailureReports(run.tool, ReadFailure(run.tool), change.code))
          << name;
      EXPECT_EQ(result.standard_output.find("successful"), std::string::npos) << name;
    }
  }
}

}  // namespace
