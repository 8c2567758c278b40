// Files large enough for the I/O threads: the same output, reports, and runs as without them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fault_fixture.h"
#include "sanitizer_build.h"

namespace {

constexpr const char* kPassword = "overlapped-password";
constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
constexpr std::uint64_t kBlobLength = 396;
constexpr std::uint64_t kKeyBlobHeader = 4 + kBlobLength;
// Past 2 MiB, where both handles have their threads, by five buffers of
// 256 KiB and 777 bytes, so that the close writes a last short one.
constexpr std::uint64_t kSourceLength = 3408649;

constexpr std::uint32_t kDiskFull = 0x70;
constexpr std::uint32_t kIoDevice = 0x45d;
constexpr std::uint32_t kFileTooLarge = 0xdf;
// A write to a pipe whose reader has gone: ERROR_NO_DATA, as the
// platform's WriteFile gives it.
constexpr std::uint32_t kPipeBeingClosed = 0xe8;

// What a whole run writes: the source's length, and vaultpack's key-blob
// header before it.
std::uint64_t OutputLength(const ToolMode& run) {
  return run.tool == Tool::kPack && !run.password_mode ? kSourceLength + kKeyBlobHeader
                                                       : kSourceLength;
}

class OverlappedRun : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.Write("plain.bin", PatternBytes(kSourceLength, 61));
    ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "password.bin", kPassword}).exit_status, 0);
    PlantTestPair(home_);
    ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "key-blob.bin"}).exit_status, 0);
  }

  ProcessResult Run(Tool tool, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& fault = {},
                    const std::vector<std::string>& wrapper = {}) const {
    std::vector<std::string> argv = wrapper;
    const std::vector<std::string> command = ToolCommand(tool, arguments);
    argv.insert(argv.end(), command.begin(), command.end());
    ProcessOptions options;
    options.environment = FaultEnvironment(home_, fault);
    if (!leak_check_) {
      for (std::string& entry : options.environment) {
        const std::size_t at = entry.find("detect_leaks=1");
        if (entry.starts_with("ASAN_OPTIONS=") && at != std::string::npos) {
          entry[at + 13] = '0';
        }
      }
    }
    options.working_directory = scratch_.path();
    options.as_unprivileged_user = unprivileged_;
    return RunProcess(argv, options);
  }

  // For vaultpack without a password, whose session key is new each run, the header's length.
  void ExpectStartOfANormalRun(const ToolMode& run, const std::string& left) const {
    if (run.tool == Tool::kUnpack) {
      EXPECT_TRUE(left == scratch_.Read("plain.bin").substr(0, left.size())) << NameOf(run);
    } else if (run.password_mode) {
      EXPECT_TRUE(left == scratch_.Read("password.bin").substr(0, left.size())) << NameOf(run);
    } else if (left.size() >= 4) {
      EXPECT_EQ(left.substr(0, 4), LittleEndian32(kBlobLength)) << NameOf(run);
    }
  }

  // A whole run's output: what a normal run writes, and a key-blob file
  // that restores.
  void ExpectWhatANormalRunWrites(const ToolMode& run, const std::string& destination) const {
    const std::string written = scratch_.Read(destination);
    EXPECT_EQ(written.size(), OutputLength(run)) << NameOf(run);
    ExpectStartOfANormalRun(run, written);
    if (run.tool == Tool::kPack && !run.password_mode) {
      const std::string restored = destination + ".restored";
      std::filesystem::remove(scratch_.PathOf(restored));
      EXPECT_EQ(Run(Tool::kUnpack, {destination, restored}).exit_status, 0) << NameOf(run);
      EXPECT_TRUE(scratch_.Read(restored) == scratch_.Read("plain.bin")) << NameOf(run);
    }
  }

  Scratch scratch_;
  std::string home_ = scratch_.PathOf("home");
  bool unprivileged_ = false;  // every run as the unprivileged test user
  bool leak_check_ = true;     // a sanitized build's leak check at the exit
};

// Both sides of the threshold give a normal run's output; the lengths past it are unit tests'.
TEST_F(OverlappedRun, RoundTripAroundThreshold) {
  const std::uint64_t lengths[] = {2 * kMiB - 1, 2 * kMiB};
  const std::string plain = PatternBytes(2 * kMiB, 62);
  scratch_.Write("short.bin", plain.substr(0, 1 << 20));
  ASSERT_EQ(Run(Tool::kPack, {"short.bin", "short.pw", kPassword}).exit_status, 0);
  const std::string short_body = scratch_.Read("short.pw");
  for (const std::uint64_t length : lengths) {
    const std::string name = "length-" + std::to_string(length);
    scratch_.Write(name, plain.substr(0, length));
    for (const bool password_mode : {true, false}) {
      const std::string mode = password_mode ? ".pw" : ".kb";
      std::vector<std::string> pack = {name, name + mode};
      std::vector<std::string> unpack = {name + mode, name + mode + ".restored"};
      if (password_mode) {
        pack.emplace_back(kPassword);
        unpack.emplace_back(kPassword);
      }
      const ProcessResult packed = Run(Tool::kPack, pack);
      ASSERT_EQ(packed.exit_status, 0) << name << mode << packed.standard_error;
      const ProcessResult unpacked = Run(Tool::kUnpack, unpack);
      ASSERT_EQ(unpacked.exit_status, 0) << name << mode << unpacked.standard_error;
      EXPECT_TRUE(scratch_.Read(name + mode + ".restored") == plain.substr(0, length))
          << name << mode;
      if (password_mode) {
        EXPECT_TRUE(scratch_.Read(name + mode).starts_with(short_body)) << name;
      }
    }
  }
}

struct ThreadFault {
  const char* name;
  ToolMode run;
  const char* operation;  // read or write, on the run's own source or destination
  int at;
  const char* error_number;
  std::uint32_t code;
  bool reading;        // a read of the source; else a write to the destination
  std::uint64_t left;  // what the destination holds then
};

std::string ReportOf(const ThreadFault& test) {
  if (test.reading) {
    return test.run.tool == Tool::kPack ? "Error reading plaintext!\n"
                                        : "Error reading from source file!\n";
  }
  return std::string(WriteFailure(test.run.tool));
}

// The destination's writes: the header, the blob and pieces one each until 4 KiB, then 256 KiB
// buffers; the thread's first is the 13th (14th with the header), after 1 840 008 bytes (1 839
// 408). The source's reads fill buffers; the thread's first is the ninth, once 2 MiB are read.
std::vector<ThreadFault> ThreadFaults() {
  const ToolMode pack_password{Tool::kPack, true};
  const ToolMode pack_key_blob{Tool::kPack, false};
  const ToolMode unpack_password{Tool::kUnpack, true};
  const ToolMode unpack_key_blob{Tool::kUnpack, false};
  std::vector<ThreadFault> faults;
  for (const ToolMode& run : {pack_password, unpack_password, unpack_key_blob}) {
    faults.push_back({"first thread write", run, "write", 13, "ENOSPC", kDiskFull, false, 1840008});
    faults.push_back({"later thread write", run, "write", 15, "EIO", kIoDevice, false, 2364296});
    faults.push_back(
        {"last write, at the close", run, "write", 18, "ENOSPC", kDiskFull, false, 3150728});
  }
  faults.push_back(
      {"first thread write", pack_key_blob, "write", 14, "ENOSPC", kDiskFull, false, 1839408});
  faults.push_back(
      {"later thread write", pack_key_blob, "write", 16, "EIO", kIoDevice, false, 2363696});
  faults.push_back({"last write, at the close", pack_key_blob, "write", 19, "ENOSPC", kDiskFull,
                    false, 3150128});
  for (const ToolMode& run : {pack_password, unpack_password}) {
    faults.push_back({"first thread read", run, "read", 9, "EIO", kIoDevice, true, 2097000});
    faults.push_back({"later thread read", run, "read", 12, "EIO", kIoDevice, true, 2883000});
  }
  faults.push_back(
      {"first thread read", pack_key_blob, "read", 9, "EIO", kIoDevice, true, 2097400});
  faults.push_back(
      {"later thread read", pack_key_blob, "read", 12, "EIO", kIoDevice, true, 2883400});
  faults.push_back(
      {"first thread read", unpack_key_blob, "read", 9, "EIO", kIoDevice, true, 2096000});
  faults.push_back(
      {"later thread read", unpack_key_blob, "read", 12, "EIO", kIoDevice, true, 2883000});
  return faults;
}

// A failure inside a thread is reported once, by the step or the close; what was taken stays.
TEST_F(OverlappedRun, ThreadFaultReported) {
  for (const ThreadFault& test : ThreadFaults()) {
    const std::string name = NameOf(test.run) + ", " + test.name;
    const std::string destination = "faulted.out";
    std::filesystem::remove(scratch_.PathOf(destination));
    const std::string path = test.reading ? SourceOf(test.run) : destination;
    const ProcessResult result =
        Run(test.run.tool, ModeArguments(test.run, SourceOf(test.run), destination, kPassword),
            {{"VAULTPACK_FAULT", test.operation},
             {"VAULTPACK_FAULT_AT", std::to_string(test.at)},
             {"VAULTPACK_FAULT_PATH", path},
             {"VAULTPACK_FAULT_ERRNO", test.error_number}});
    EXPECT_EQ(result.signal, 0) << name;
    EXPECT_EQ(result.exit_status, 3) << name;
    EXPECT_EQ(result.standard_error, FailureReports(test.run.tool, ReportOf(test), test.code))
        << name;
    EXPECT_EQ(result.standard_output.find("successful"), std::string::npos) << name;
    const std::string left = scratch_.Read(destination);
    EXPECT_EQ(left.size(), test.left) << name;
    ExpectStartOfANormalRun(test.run, left);
  }
}

// A thread's write past the limit fails the run with its code, the bytes up to it kept, no SIGXFSZ.
TEST_F(OverlappedRun, ThreadFileSizeLimit) {
  constexpr std::uint64_t kLimit = 5 * kMiB / 2 + 100;
  for (const ToolMode& run : kToolModes) {
    std::filesystem::remove(scratch_.PathOf("limited.out"));
    const ProcessResult result =
        Run(run.tool, ModeArguments(run, SourceOf(run), "limited.out", kPassword), {},
            {"/usr/bin/prlimit", "--fsize=" + std::to_string(kLimit), "--"});
    EXPECT_EQ(result.signal, 0) << NameOf(run);
    EXPECT_EQ(result.exit_status, 3) << NameOf(run);
    EXPECT_EQ(result.standard_error,
              FailureReports(run.tool, WriteFailure(run.tool), kFileTooLarge))
        << NameOf(run);
    const std::string left = scratch_.Read("limited.out");
    EXPECT_EQ(left.size(), kLimit) << NameOf(run);
    ExpectStartOfANormalRun(run, left);
  }
}

// A destination whose reader goes away: the write that finds no reader
// fails (SIGPIPE is ignored in every thread), and the run reports it.
TEST_F(OverlappedRun, PipeReaderLeaves) {
  constexpr std::uint64_t kReadBeforeLeaving = 5 * kMiB / 2;
  for (const ToolMode& run : {ToolMode{Tool::kPack, true}, ToolMode{Tool::kUnpack, true}}) {
    const std::string pipe = scratch_.PathOf("pipe");
    std::filesystem::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Open before the program, so that its open finds a reader; read until
    // the program has written past the threshold, or has gone.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::uint64_t got = 0;
    std::thread leaving_reader([&] {
      std::vector<char> chunk(65536);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (got < kReadBeforeLeaving && std::chrono::steady_clock::now() < deadline) {
        const ssize_t count = read(reader, chunk.data(), chunk.size());
        if (count > 0) {
          got += static_cast<std::uint64_t>(count);
        } else if (count == 0 && got > 0) {
          break;  // the program has closed its end
        } else {
          pollfd wait = {reader, POLLIN, 0};
          poll(&wait, 1, 10);
        }
      }
      close(reader);
    });
    const ProcessResult result = Run(run.tool, ModeArguments(run, SourceOf(run), pipe, kPassword));
    leaving_reader.join();
    EXPECT_GE(got, kReadBeforeLeaving) << NameOf(run);
    EXPECT_EQ(result.signal, 0) << NameOf(run);
    EXPECT_EQ(result.exit_status, 3) << NameOf(run);
    EXPECT_EQ(result.standard_error,
              FailureReports(run.tool, WriteFailure(run.tool), kPipeBeingClosed))
        << NameOf(run);
  }
}

// Under a limit of one process for the user, no thread can be made: the
// handles do their own reads and writes, and the run is a normal one.
TEST_F(OverlappedRun, NoThreadsNormalRun) {
  if (kUnderThreadSanitizer) {
    GTEST_SKIP() << "ThreadSanitizer's runtime needs a thread of its own for the program to run";
  }
  ASSERT_EQ(geteuid(), 0U) << "the test runs the programs as another user";
  scratch_.GiveToUnprivilegedUser();
  unprivileged_ = true;
  // The leak check of an AddressSanitizer build needs a thread of its own.
  leak_check_ = false;
  int number = 0;
  for (const ToolMode& run : kToolModes) {
    const std::string destination = "limited-" + std::to_string(++number) + ".out";
    const ProcessResult result =
        Run(run.tool, ModeArguments(run, SourceOf(run), destination, kPassword), {},
            {"/usr/bin/prlimit", "--nproc=1", "--"});
    EXPECT_EQ(result.signal, 0) << NameOf(run);
    EXPECT_EQ(result.exit_status, 0) << NameOf(run) << result.standard_error;
    ExpectWhatANormalRunWrites(run, destination);
  }
}

// Where the threads' memory cannot be had, the handles work without them.
TEST_F(OverlappedRun, AddressSpaceLimitsLargeRun) {
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit tried here";
  }
  if (kUnderThreadSanitizer) {
    GTEST_SKIP() << "ThreadSanitizer reserves far more address space than any limit tried here";
  }
  constexpr std::size_t kStep = std::size_t{128} * 1024;
  constexpr std::size_t kHighest = std::size_t{16} * 1024 * 1024;
  const auto limited = [](std::size_t limit) {
    return std::vector<std::string>{"/usr/bin/prlimit", "--as=" + std::to_string(limit), "--"};
  };
  std::size_t lowest = kStep;
  while (lowest < kHighest && Run(Tool::kPack, {}, {}, limited(lowest)).exit_status != 1) {
    lowest += kStep;
  }
  ASSERT_LT(lowest, kHighest) << "the program does not start under " << kHighest << " bytes";
  for (const std::size_t limit : AddressSpaceLimits(lowest, kHighest)) {
    for (const ToolMode& run : kToolModes) {
      const std::string name = NameOf(run) + " under " + std::to_string(limit) + " bytes";
      std::filesystem::remove(scratch_.PathOf("limited.out"));
      const ProcessResult result =
          Run(run.tool, ModeArguments(run, SourceOf(run), "limited.out", kPassword), {},
              limited(limit));
      EXPECT_EQ(result.signal, 0) << name;
      if (result.exit_status == 0) {
        ExpectWhatANormalRunWrites(run, "limited.out");
      } else {
        EXPECT_TRUE(result.exit_status == 2 || result.exit_status == 3)
            << name << ": " << result.exit_status << result.standard_error;
      }
    }
  }
}

}  // namespace
