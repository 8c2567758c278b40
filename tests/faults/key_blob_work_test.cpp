// A key-blob run reads the pair once and makes one RSA operation, as the injector's trace shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fault_fixture.h"
#include "tool_runs.h"

namespace {

// Counts how often a successful run opens the key file or makes an RSA call. CallsOf runs a tool
// with a fault that is set too late to fire, so the injector only traces the matching calls, and
// the trace's lines are counted. The test expects exactly one for both tools.
class KeyBlobWork : public ScratchTest {
 protected:
  void SetUp() override {
    scratch_.Write("plain.bin", PatternBytes(5000, 29));
    PlantTestPair(home_);
    // The unpack cases need this file, packed for the planted pair.
    ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "packed.bin"}).exit_status, 0);
  }

  // The traced calls of the operation (on a path that holds path_part,
  // when one is given) in one run that succeeds.
  long CallsOf(Tool tool, const std::vector<std::string>& arguments, const char* operation,
               const char* path_part) {
    const std::string trace = scratch_.PathOf("calls.trace");
    std::map<std::string, std::string> fault = {{"VAULTPACK_FAULT", operation},
                                                {"VAULTPACK_FAULT_AT", "1000000"},
                                                {"VAULTPACK_FAULT_TRACE", trace}};
    if (path_part != nullptr) {
      fault["VAULTPACK_FAULT_PATH"] = path_part;
    }
    const ProcessResult result = Run(tool, arguments, fault);
    EXPECT_EQ(result.exit_status, 0) << operation << result.standard_error;
    // No trace file counts as no calls.
    const std::string lines = scratch_.Exists("calls.trace") ? scratch_.Read("calls.trace") : "";
    // Keeps one run's lines out of the next count.
    unlink(trace.c_str());
    return std::ranges::count(lines, '\n');
  }
};

TEST_F(KeyBlobWork, OneRsaOperationARun) {
  struct Case {
    Tool tool;
    std::vector<std::string> arguments;
    const char* operation;
    const char* path_part;
  };
  const Case cases[] = {
      {Tool::kPack, {"plain.bin", "pack-open.bin"}, "open", kKeyFileName},
      {Tool::kPack, {"plain.bin", "pack-wrap.bin"}, "EVP_PKEY_encrypt", nullptr},
      {Tool::kUnpack, {"packed.bin", "unpack-open.bin"}, "open", kKeyFileName},
      {Tool::kUnpack, {"packed.bin", "unpack-unwrap.bin"}, "EVP_PKEY_decrypt", nullptr},
  };
  for (const Case& test : cases) {
    // Two would mean that the pair is read, or the session key wrapped or unwrapped, again.
    EXPECT_EQ(CallsOf(test.tool, test.arguments, test.operation, test.path_part), 1)
        << ToolName(test.tool) << " " << test.operation;
  }
  // Shows that the single unwrap gave the right key.
  EXPECT_EQ(scratch_.Read("unpack-unwrap.bin"), scratch_.Read("plain.bin"));
}

}  // namespace
