// Runs at the same time: writers of one destination never interleave, and
// first runs on an empty container share one key-exchange pair.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fault_fixture.h"

namespace {

// Used both to pack in the tests and to unpack in ExpectRestores, so the two must stay the same
// string.
constexpr const char* kPassword = "parallel-password";

// All runs work in the fixture's one scratch directory and with its one home, so they meet on the
// same file names and, without a password, on the same key container.
class Concurrency : public ScratchTest {
 protected:
  // Runs the tool once per argument list, all at the same time.
  std::vector<ProcessResult> RunTogether(Tool tool,
                                         const std::vector<std::vector<std::string>>& runs) {
    // Sized before any thread starts: each thread assigns only its own element, so no lock is
    // needed and no element moves while another is being written.
    std::vector<ProcessResult> results(runs.size());
    std::vector<std::thread> threads;
    threads.reserve(runs.size());
    for (std::size_t n = 0; n < runs.size(); ++n) {
      // n is captured by value because the loop goes on changing it; the captured references stay
      // valid, since the threads are joined before this function returns.
      threads.emplace_back([&, n] { results[n] = Run(tool, runs[n]); });
    }
    // Joining makes each result complete before it is returned. Destroying a std::thread that is
    // still joinable would end the whole test program.
    for (std::thread& thread : threads) {
      thread.join();
    }
    return results;
  }

  // Unpacks file under a name of its own and compares the result with plain. password_mode must
  // match how file was packed, because the third argument is what makes it a password run.
  void ExpectRestores(const std::string& file, bool password_mode, const std::string& plain) {
    std::vector<std::string> arguments = {file, file + ".restored"};
    if (password_mode) {
      arguments.emplace_back(kPassword);
    }
    const ProcessResult restored = Run(Tool::kUnpack, arguments);
    EXPECT_EQ(restored.exit_status, 0) << file << restored.standard_error;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both contents on a mismatch, here
    // up to 4 MiB each.
    EXPECT_TRUE(scratch_.Read(file + ".restored") == scratch_.Read(plain)) << file;
  }
};

// The code differs by moment: 0x20 while another run still holds the destination, 0x50 once
// another run has filled it after this run's check.
const std::string kDestinationRefused =
    FailureReports(Tool::kPack, "Error opening destination file!\n", 0x20);
const std::string kDestinationFilledMeanwhile =
    FailureReports(Tool::kPack, "Error opening destination file!\n", 0x50);

// A second writer while the first holds the destination is refused with a sharing violation.
TEST_F(Concurrency, SecondWriterIsRefused) {
  scratch_.Write("plain.bin", PatternBytes(300000, 21));
  scratch_.Write("other.bin", PatternBytes(5000, 22));
  ProcessResult second;
  const ProcessResult first =
      Run(Tool::kPack, {"plain.bin", "shared.bin", kPassword},
          {{"VAULTPACK_FAULT", "read"},
           {"VAULTPACK_FAULT_PATH", "plain.bin"},
           {"VAULTPACK_FAULT_AT", "1"},
           {"VAULTPACK_FAULT_ACTION", "stop"}},
          [&](pid_t) {
            // Runs from start to end while the first is stopped at its read, so the overlap does
            // not depend on timing. The refusal expected below relies on the first having opened
            // its destination before that read.
            second = Run(Tool::kPack, {"other.bin", "shared.bin", kPassword});
          });
  // Without a stop the callback would not have run, and second would hold no result to check.
  ASSERT_EQ(first.stops, 1);
  EXPECT_EQ(first.exit_status, 0) << first.standard_error;
  EXPECT_EQ(second.standard_error, kDestinationRefused);
  EXPECT_EQ(second.exit_status, 3);
  ExpectRestores("shared.bin", true, "plain.bin");
}

struct ParallelCase {
  const char* name;
  bool password_mode;
};

class ParallelWriters : public Concurrency, public testing::WithParamInterface<ParallelCase> {};

TEST_P(ParallelWriters, NeverInterleave) {
  const bool password_mode = GetParam().password_mode;
  scratch_.Write("plain.bin", PatternBytes(std::size_t{4} * 1024 * 1024, 23));
  if (!password_mode) {
    // With the pair already planted, no run has to make one, and the six compete for the
    // destination alone.
    PlantTestPair(home_);
  }
  std::vector<std::vector<std::string>> runs(6, {"plain.bin", "shared.bin"});
  if (password_mode) {
    for (std::vector<std::string>& run : runs) {
      run.emplace_back(kPassword);
    }
  }
  int written = 0;
  for (const ProcessResult& result : RunTogether(Tool::kPack, runs)) {
    EXPECT_FALSE(result.timed_out);
    if (result.exit_status == 0) {
      ++written;
    } else if (result.exit_status == 2) {
      // Status 2 comes from the check before the open, which found the file already filled.
      EXPECT_EQ(result.standard_output, kPackDestinationNotEmpty);
    } else {
      // Refused at the open: while the winner holds the file, or once it
      // has filled it after this run's probe found it empty.
      EXPECT_EQ(result.exit_status, 3);
      EXPECT_TRUE(result.standard_error == kDestinationRefused ||
                  result.standard_error == kDestinationFilledMeanwhile)
          << result.standard_error;
    }
  }
  // Six refusals would pass each check in the loop, so a winner is demanded here. The inputs are
  // identical, so it does not matter which run won.
  EXPECT_GE(written, 1);
  ExpectRestores("shared.bin", password_mode, "plain.bin");
}

INSTANTIATE_TEST_SUITE_P(BothModes, ParallelWriters,
                         testing::Values(ParallelCase{"Password", true},
                                         ParallelCase{"KeyBlob", false}),
                         [](const testing::TestParamInfo<ParallelCase>& param_info) {
                           // Becomes the end of the test's name, as in NeverInterleave/Password;
                           // GoogleTest accepts only letters, digits and underscores there.
                           return std::string(param_info.param.name);
                         });

// No pair is planted, so the eight runs have to create it themselves. Each has its own
// destination, which leaves the container as the thing they contend for.
TEST_F(Concurrency, FirstRunsShareOnePair) {
  scratch_.Write("plain.bin", PatternBytes(2500, 24));
  std::vector<std::vector<std::string>> runs;
  runs.reserve(8);
  for (int n = 0; n < 8; ++n) {
    runs.push_back({"plain.bin", "first" + std::to_string(n) + ".bin"});
  }
  for (const ProcessResult& result : RunTogether(Tool::kPack, runs)) {
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  }
  int entries = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(scratch_.PathOf("home/.local/share/vaultpack"))) {
    // Any other name, such as a leftover temporary file, fails here; the count below then rules
    // out an empty container.
    EXPECT_EQ(entry.path().filename(), "exchange-key.pem");
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  // A run that protected its file with a pair other than the stored one could still exit with 0;
  // only unpacking shows it.
  for (const std::vector<std::string>& run : runs) {
    ExpectRestores(run[1], false, "plain.bin");
  }
}

// Past the guard, a destination another run filled is refused at the open; the other stays whole.
TEST_F(Concurrency, NoOverwriteAfterTheGuard) {
  scratch_.Write("long.bin", PatternBytes(300000, 25));
  scratch_.Write("short.bin", PatternBytes(5000, 26));
  ProcessResult first;
  const ProcessResult late = Run(Tool::kPack, {"short.bin", "shared.bin", kPassword},
                                 {{"VAULTPACK_FAULT", "open"},
                                  {"VAULTPACK_FAULT_PATH", "shared.bin"},
                                  {"VAULTPACK_FAULT_AT", "1"},
                                  {"VAULTPACK_FAULT_ACTION", "stop"}},
                                 [&](pid_t) {
                                   // The late run has passed its check on the empty destination
                                   // and waits at its open; this run fills the file completely
                                   // before the late one goes on.
                                   first = Run(Tool::kPack, {"long.bin", "shared.bin", kPassword});
                                 });
  ASSERT_EQ(late.stops, 1);
  ASSERT_EQ(first.exit_status, 0);
  EXPECT_EQ(late.exit_status, 3);
  EXPECT_EQ(late.standard_error,
            FailureReports(Tool::kPack, "Error opening destination file!\n", 0x50));
  // The length of long.bin, which password mode keeps; 5000 would mean that the late run had
  // replaced the contents.
  EXPECT_EQ(scratch_.Read("shared.bin").size(), 300000U);
  ExpectRestores("shared.bin", true, "long.bin");
}

}  // namespace
