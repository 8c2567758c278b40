// What a caller hands the programs (closed descriptors, devices, limits): no loss, no false win.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fault_fixture.h"
#include "process_runner.h"
#include "sanitizer_build.h"

namespace {

constexpr const char* kPassword = "environment-password";
constexpr const char* kExported = "The key has been exported. \n";
// A pseudo-file, or another writer, leaves the destination another length
// than the run wrote.
constexpr std::uint32_t kWriteFault = 0x1d;
constexpr std::uint32_t kDiskFull = 0x70;
constexpr std::uint32_t kFileTooLarge = 0xdf;

// Runs a program under a shell that closes the named descriptors first.
std::vector<std::string> ClosingShell(const std::string& closed) {
  return {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + closed};
}

// Runs a program under a resource limit of prlimit(1), such as --fsize=0.
std::vector<std::string> Limited(const std::string& limit) {
  return {"/usr/bin/prlimit", limit, "--"};
}

class Environment : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.Write("plain.bin", PatternBytes(30000, 41));
    ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "password.bin", kPassword}).exit_status, 0);
    PlantTestPair(home_);
    ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "key-blob.bin"}).exit_status, 0);
  }

  // Runs the tool, under the wrapper when there is one, in the scratch
  // directory with the test's own key container.
  ProcessResult Run(Tool tool, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& wrapper = {},
                    const std::map<std::string, std::string>& fault = {},
                    const std::function<void(pid_t)>& on_stop = {}) const {
    std::vector<std::string> argv = wrapper;
    const std::vector<std::string> command = ToolCommand(tool, arguments);
    argv.insert(argv.end(), command.begin(), command.end());
    ProcessOptions options;
    options.environment = FaultEnvironment(home_, fault);
    options.working_directory = scratch_.path();
    options.on_stop = on_stop;
    return RunProcess(argv, options);
  }

  void ExpectWhatANormalRunWrites(const ToolMode& run, const std::string& destination) {
    const std::string written = scratch_.Read(destination);
    if (run.tool == Tool::kUnpack) {
      EXPECT_TRUE(written == scratch_.Read("plain.bin")) << NameOf(run);
    } else if (run.password_mode) {
      EXPECT_TRUE(written == scratch_.Read("password.bin")) << NameOf(run);
    } else {
      EXPECT_EQ(written.size(), scratch_.Read("key-blob.bin").size()) << NameOf(run);
      const std::string restored = destination + ".restored";
      unlink(scratch_.PathOf(restored).c_str());
      EXPECT_EQ(Run(Tool::kUnpack, {destination, restored}).exit_status, 0) << NameOf(run);
      EXPECT_TRUE(scratch_.Read(restored) == scratch_.Read("plain.bin")) << NameOf(run);
    }
  }

  // The lowest limit at which the program starts (it shows its usage); below it nothing loads.
  std::size_t LowestStartingLimit() const {
    std::size_t limit = kLimitStep;
    while (limit < kHighestLimit && Run(Tool::kPack, {}, AddressSpace(limit)).exit_status != 1) {
      limit += kLimitStep;
    }
    return limit;
  }

  static constexpr std::size_t kLimitStep = std::size_t{128} * 1024;
  static constexpr std::size_t kHighestLimit = std::size_t{16} * 1024 * 1024;

  static std::vector<std::string> AddressSpace(std::size_t limit) {
    return Limited("--as=" + std::to_string(limit));
  }

  Scratch scratch_;
  std::string home_ = scratch_.PathOf("home");
};

struct ClosedCase {
  const char* closed;  // the shell's redirections
  bool output_open;
  bool error_open;
};

// A closed descriptor is opened on /dev/null first: no file takes its number.
TEST_F(Environment, ClosedStandardDescriptors) {
  const ClosedCase cases[] = {
      {"<&- >&-", false, true}, {"<&- 2>&-", true, false}, {">&- 2>&-", false, false}};
  for (const ClosedCase& test : cases) {
    for (const ToolMode& run : kToolModes) {
      unlink(scratch_.PathOf("run.out").c_str());
      const ProcessResult normal =
          Run(run.tool, ModeArguments(run, SourceOf(run), "run.out", kPassword));
      unlink(scratch_.PathOf("run.out").c_str());
      const ProcessResult closed =
          Run(run.tool, ModeArguments(run, SourceOf(run), "run.out", kPassword),
              ClosingShell(test.closed));
      const std::string name = NameOf(run) + ", closed " + test.closed;
      EXPECT_EQ(closed.exit_status, 0) << name;
      EXPECT_EQ(closed.standard_output, test.output_open ? normal.standard_output : "") << name;
      EXPECT_EQ(closed.standard_error, test.error_open ? normal.standard_error : "") << name;
      ExpectWhatANormalRunWrites(run, "run.out");
    }
  }
}

// A failed run with its error stream closed: the reports go nowhere, and
// certainly not into the destination.
TEST_F(Environment, ClosedStreamsKeepReportsOut) {
  scratch_.Write("header-only.bin", LittleEndian32(396));
  for (const char* closed : {"<&- 2>&-", ">&- 2>&-"}) {
    unlink(scratch_.PathOf("out.bin").c_str());
    const ProcessResult result =
        Run(Tool::kUnpack, {"header-only.bin", "out.bin"}, ClosingShell(closed));
    EXPECT_EQ(result.exit_status, 3) << closed;
    EXPECT_EQ(scratch_.Read("out.bin"), "") << closed;
  }
}

// A block device measures by its end: one holding data is never written over, and read whole.
TEST_F(Environment, BlockDeviceWithData) {
  const std::string data = PatternBytes(std::size_t{1024} * 1024, 42);
  scratch_.Write("device.img", data);
  const LoopDevice device(scratch_.PathOf("device.img"));
  ASSERT_FALSE(device.path().empty()) << "no loop device could be attached: " << device.why();

  for (const ToolMode& run : kToolModes) {
    const ProcessResult refused =
        Run(run.tool, ModeArguments(run, SourceOf(run), device.path(), kPassword));
    EXPECT_EQ(refused.exit_status, 2) << NameOf(run) << refused.standard_error;
    EXPECT_EQ(refused.standard_output,
              run.tool == Tool::kPack ? kPackDestinationNotEmpty : kUnpackDestinationNotEmpty);
  }
  EXPECT_TRUE(scratch_.Read("device.img") == data) << "the device was written";

  for (const bool password_mode : {true, false}) {
    const ToolMode pack = {Tool::kPack, password_mode};
    const ToolMode unpack = {Tool::kUnpack, password_mode};
    const std::string protected_name = password_mode ? "device.pw" : "device.kb";
    const ProcessResult packed =
        Run(Tool::kPack, ModeArguments(pack, device.path(), protected_name, kPassword));
    EXPECT_EQ(packed.exit_status, 0) << packed.standard_error;
    const std::string restored = protected_name + ".restored";
    const ProcessResult unpacked =
        Run(Tool::kUnpack, ModeArguments(unpack, protected_name, restored, kPassword));
    EXPECT_EQ(unpacked.exit_status, 0) << unpacked.standard_error;
    EXPECT_TRUE(scratch_.Read(restored) == data) << NameOf(pack);
  }
}

// A pseudo-file takes the writes and keeps none of them: the checked close
// finds the destination shorter than what was written, and the run fails.
TEST_F(Environment, PseudoFileDestinationFailsTheRun) {
  for (const ToolMode& run : kToolModes) {
    const ProcessResult result =
        Run(run.tool, ModeArguments(run, SourceOf(run), "/proc/self/comm", kPassword));
    EXPECT_EQ(result.exit_status, 3) << NameOf(run);
    EXPECT_EQ(result.standard_error, FailureReports(run.tool, WriteFailure(run.tool), kWriteFault))
        << NameOf(run);
    EXPECT_EQ(result.standard_output.find("successful"), std::string::npos) << NameOf(run);
  }
}

// Appends lines to a file as a shell's ">>" does.
void AppendLines(const std::string& path, int first, int count) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(descriptor, 0) << path;
  for (int n = first; n < first + count; ++n) {
    const std::string line = "outside line " + std::to_string(n) + "\n";
    ASSERT_EQ(write(descriptor, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  close(descriptor);
}

bool HoldsEveryLine(const std::string& file, int count) {
  for (int n = 0; n < count; ++n) {
    if (file.find("outside line " + std::to_string(n) + "\n") == std::string::npos) {
      return false;
    }
  }
  return true;
}

// Lines appended while the run is stopped between writes survive, and the run fails.
TEST_F(Environment, AppendedLinesFailTheRun) {
  constexpr int kLines = 200;
  scratch_.Write("large.bin", PatternBytes(600000, 43));
  for (const Tool tool : {Tool::kPack, Tool::kUnpack}) {
    const std::string source = tool == Tool::kPack ? "large.bin" : "large.pw";
    const std::string destination = tool == Tool::kPack ? "large.pw" : "large.restored";
    const ProcessResult result =
        Run(tool, {source, destination, kPassword}, {},
            {{"VAULTPACK_FAULT", "write"},
             {"VAULTPACK_FAULT_PATH", destination},
             {"VAULTPACK_FAULT_AT", "3"},
             {"VAULTPACK_FAULT_ACTION", "stop"}},
            [&](pid_t) { AppendLines(scratch_.PathOf(destination), 0, kLines); });
    EXPECT_EQ(result.stops, 1);
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.standard_error, FailureReports(tool, WriteFailure(tool), kWriteFault));
    EXPECT_TRUE(HoldsEveryLine(scratch_.Read(destination), kLines));
    if (tool == Tool::kPack) {
      // vaultunpack's source: a clean copy of what was protected.
      unlink(scratch_.PathOf("large.pw").c_str());
      ASSERT_EQ(Run(Tool::kPack, {"large.bin", "large.pw", kPassword}).exit_status, 0);
    }
  }
}

// Racing a whole run: the lines survive, and the run fails or left exactly its own bytes first.
TEST_F(Environment, AppendedLinesSurvive) {
  constexpr int kLines = 200;
  scratch_.Write("large.bin", PatternBytes(std::size_t{16} * 1024 * 1024, 44));
  ASSERT_EQ(Run(Tool::kPack, {"large.bin", "normal.pw", kPassword}).exit_status, 0);
  const std::string destination = scratch_.PathOf("raced.pw");
  std::atomic<bool> done = false;
  std::thread appender([&] {
    struct stat status {};
    while (!done && (stat(destination.c_str(), &status) != 0 || status.st_size == 0)) {
      std::this_thread::yield();
    }
    for (int n = 0; n < kLines; ++n) {
      AppendLines(destination, n, 1);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  const ProcessResult result = Run(Tool::kPack, {"large.bin", "raced.pw", kPassword});
  done = true;
  appender.join();
  const std::string raced = scratch_.Read("raced.pw");
  EXPECT_TRUE(HoldsEveryLine(raced, kLines));
  if (result.exit_status == 0) {
    EXPECT_TRUE(raced.starts_with(scratch_.Read("normal.pw")));
  } else {
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.standard_error,
              FailureReports(Tool::kPack, WriteFailure(Tool::kPack), kWriteFault));
  }
}

// A header that the file system refuses is reported by the header's own
// step, and no progress line claims it was written.
TEST_F(Environment, RefusedHeaderAtItsStep) {
  const std::string full = FullDevice(scratch_);
  struct RefusalCase {
    const char* name;
    std::string destination;
    std::vector<std::string> wrapper;
    std::uint32_t code;
  };
  const RefusalCase cases[] = {
      {"a full device", full, {}, kDiskFull},
      {"a file-size limit of 0", "limited.kb", Limited("--fsize=0"), kFileTooLarge},
  };
  for (const RefusalCase& test : cases) {
    if (kUnderThreadSanitizer && !test.wrapper.empty()) {
      continue;  // ThreadSanitizer's own file at start-up passes the limit
    }
    const ProcessResult result = Run(Tool::kPack, {"plain.bin", test.destination}, test.wrapper);
    EXPECT_EQ(result.signal, 0) << test.name;
    EXPECT_EQ(result.exit_status, 3) << test.name;
    EXPECT_EQ(result.standard_error,
              FailureReports(Tool::kPack, "Error writing header.\n", test.code))
        << test.name;
    EXPECT_TRUE(result.standard_output.ends_with(kExported)) << test.name << result.standard_output;
  }
}

// A file-size limit, with the signal it raises left at its default action,
// fails the write that passes it; what came before stays.
TEST_F(Environment, FileSizeLimitFailsTheWrite) {
  constexpr std::size_t kLimit = 4096;
  for (const Tool tool : {Tool::kPack, Tool::kUnpack}) {
    const ToolMode run = {tool, true};
    const std::string destination = tool == Tool::kPack ? "limited.pw" : "limited.restored";
    const ProcessResult result =
        Run(tool, ModeArguments(run, SourceOf(run), destination, kPassword),
            Limited("--fsize=" + std::to_string(kLimit)));
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.standard_error, FailureReports(tool, WriteFailure(tool), kFileTooLarge));
    const std::string whole =
        scratch_.Read(tool == Tool::kPack ? "password.bin" : "plain.bin").substr(0, kLimit);
    EXPECT_TRUE(scratch_.Read(destination) == whole);
  }
}

// Every run ends with one of its own statuses under any limit it can start at.
TEST_F(Environment, AddressSpaceLimitsAnyRun) {
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit tried here";
  }
  if (kUnderThreadSanitizer) {
    GTEST_SKIP() << "ThreadSanitizer reserves far more address space than any limit tried here";
  }
  const std::size_t lowest = LowestStartingLimit();
  ASSERT_LT(lowest, kHighestLimit)
      << "the program does not start under " << kHighestLimit << " bytes";
  for (const std::size_t limit : AddressSpaceLimits(lowest, kHighestLimit)) {
    for (const ToolMode& run : kToolModes) {
      const std::string name = NameOf(run) + " under " + std::to_string(limit) + " bytes";
      unlink(scratch_.PathOf("limited.out").c_str());
      const ProcessResult result =
          Run(run.tool, ModeArguments(run, SourceOf(run), "limited.out", kPassword),
              AddressSpace(limit));
      EXPECT_EQ(result.signal, 0) << name;
      if (result.exit_status == 0) {
        ExpectWhatANormalRunWrites(run, "limited.out");
      } else if (result.exit_status == 3) {
        const std::string front_end = std::string("An error occurred in the program. \n") +
                                      std::string(FailureMessage(run.tool)) + "\n";
        EXPECT_NE(result.standard_error.find(front_end), std::string::npos)
            << name << result.standard_error;
      } else {
        EXPECT_EQ(result.exit_status, 2) << name << result.standard_error;
      }
    }
  }
}

// The same for a first run, which makes and stores the key-exchange pair.
TEST_F(Environment, AddressSpaceLimitsFirstRun) {
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit tried here";
  }
  if (kUnderThreadSanitizer) {
    GTEST_SKIP() << "ThreadSanitizer reserves far more address space than any limit tried here";
  }
  for (const std::size_t limit : AddressSpaceLimits(LowestStartingLimit(), kHighestLimit)) {
    const std::string name = "a first run under " + std::to_string(limit) + " bytes";
    std::filesystem::remove_all(home_);
    unlink(scratch_.PathOf("first.kb").c_str());
    const ProcessResult result = Run(Tool::kPack, {"plain.bin", "first.kb"}, AddressSpace(limit));
    EXPECT_EQ(result.signal, 0) << name;
    EXPECT_TRUE(result.exit_status == 0 || result.exit_status == 2 || result.exit_status == 3)
        << name << ": " << result.exit_status << result.standard_error;
    if (result.exit_status == 0) {
      ExpectWhatANormalRunWrites({Tool::kPack, false}, "first.kb");
    }
  }
}

}  // namespace
