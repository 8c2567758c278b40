// Destinations named after a device: refused by the Windows build, ordinary files on Linux.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "file_tree.h"
#include "tool_harness.h"

namespace {

struct DeviceDestination {
  const char* name;
  const char* device;
};

// The names vary the case, extension, directory and a trailing dot, space or colon, and each must
// still be taken for its device.
const DeviceDestination kDestinations[] = {
    {"nul.vp", "NUL"}, {"backup\\nul.vp", "NUL"}, {"NUL", "NUL"},    {"NUL.", "NUL"},
    {"nul ", "NUL"},   {"nul:", "NUL"},           {"con.vp", "CON"}, {"COM9.vp", "COM9"},
};

const std::string kData = PatternBytes(2500);

std::string Refusal(const DeviceDestination& destination) {
  return std::string("The name ") + destination.name + " stands for the device " +
         destination.device + " on this system: no file would be written.\n";
}

// The runs that write a destination: both tools, and vaultkey's export.
std::vector<std::vector<std::string>> RunsInto(const std::string& name) {
  // Unpacking plain data with a password is expected to succeed on Linux: no header is read in
  // that mode.
  return {{"source.bin", name, "pw"}, {"source.bin", name, "pw"}, {"export", name}};
}
// Entry n runs argument list n of RunsInto, so the two must keep the same order and length.
constexpr Tool kTools[] = {Tool::kPack, Tool::kUnpack, Tool::kKey};

TEST_F(ToolTest, DeviceNamedDestinations) {
  scratch_.Write("source.bin", kData);
  // Makes the directory of backup\nul.vp exist, so that a refusal cannot be put down to a missing
  // path.
  scratch_.MakeDirectory("backup");
  // Export must succeed on Linux and so needs a pair; the Windows build is to refuse the name
  // without one.
  if (!RunningForeignBuild()) {
    ASSERT_EQ(Run(Tool::kKey, {"create"}).exit_status, 0);
  }
  for (const DeviceDestination& destination : kDestinations) {
    const std::vector<std::vector<std::string>> runs = RunsInto(destination.name);
    for (std::size_t n = 0; n < runs.size(); ++n) {
      const std::string label =
          std::string(ToolName(kTools[n])) + " into '" + destination.name + "'";
      // Taken anew before each run, to show that a refused run leaves the tree as it was.
      const std::set<std::string> before = TreeOf(scratch_.path());
      const ProcessResult result = Run(kTools[n], runs[n]);
      EXPECT_EQ(scratch_.Read("source.bin"), kData) << label;
      if (RunningForeignBuild()) {
        EXPECT_EQ(result.exit_status, 2) << label;
        EXPECT_EQ(result.standard_output, "") << label;
        EXPECT_EQ(result.standard_error, Refusal(destination)) << label;
        EXPECT_EQ(TreeOf(scratch_.path()), before) << label;
      } else {
        EXPECT_EQ(result.exit_status, 0) << label << ": " << result.standard_error;
        EXPECT_TRUE(scratch_.Exists(destination.name)) << label;
        // The next tool writes to the same name, and a destination that is not empty would be
        // refused.
        std::remove(scratch_.PathOf(destination.name).c_str());
      }
    }
  }
}

}  // namespace
