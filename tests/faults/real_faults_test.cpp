// Faults the system makes: a full disk, a directory for a file, an empty FIFO, a read-only store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "fault_fixture.h"

namespace {

// Runs the tools as child processes under file-system conditions that make them fail, then checks
// exit status and messages. In the RealFault tests, MakeSource prepares an input where one is
// needed and Run starts the tool on it, both with the same home, so that a key-blob file can be
// unpacked by a later run. ReadOnlyContainer has its own Run, which changes the user and changes
// directory modes between runs. Two outcomes recur: a source counted as empty ends with status 2
// and a message on standard output, while a later failure ends with status 3 and reports on
// standard error.
constexpr const char* kPassword = "real-fault-password";

class RealFault : public testing::Test {
 protected:
  // A source for the tool: plaintext for vaultpack, a protected file of the
  // mode for vaultunpack, made by a clean run.
  std::string MakeSource(Tool tool, bool password_mode) {
    scratch_.Write("plain.bin", PatternBytes(2500, 3));
    if (tool == Tool::kPack) {
      return "plain.bin";
    }
    // For vaultunpack the plaintext goes through vaultpack first. The presence of the password
    // argument selects the mode, so the later run has to be given the same password_mode as this
    // one.
    std::vector<std::string> arguments = {"plain.bin", "protected.bin"};
    if (password_mode) {
      arguments.emplace_back(kPassword);
    }
    const ProcessResult made = RunTool(Tool::kPack, arguments, scratch_.path(), home_);
    // An EXPECT, because ASSERT macros need a function that returns void. After a failed pack the
    // name is still returned and the test goes on.
    EXPECT_EQ(made.exit_status, 0) << made.standard_error;
    return "protected.bin";
  }

  ProcessResult Run(Tool tool, const std::string& source, const std::string& destination,
                    bool password_mode) {
    std::vector<std::string> arguments = {source, destination};
    if (password_mode) {
      arguments.emplace_back(kPassword);
    }
    return RunTool(tool, arguments, scratch_.path(), home_);
  }

  // Declared before home_, whose initializer calls PathOf on it; members are initialized in
  // declaration order.
  Scratch scratch_;
  std::string home_ = scratch_.PathOf("home");
};

class FullDisk : public RealFault, public testing::WithParamInterface<ToolMode> {};

TEST_P(FullDisk, FailsWithDiskFull) {
  const auto [tool, password_mode] = GetParam();
  const std::string source = MakeSource(tool, password_mode);
  const std::string full = FullDevice(scratch_);
  const ProcessResult result = Run(tool, source, full, password_mode);
  // vaultpack's first write in key-blob mode is the header's, refused at
  // its own step.
  const std::string_view first_write_failure = tool == Tool::kPack && !password_mode
                                                   ? std::string_view("Error writing header.\n")
                                                   : WriteFailure(tool);
  EXPECT_EQ(result.standard_error, FailureReports(tool, first_write_failure, 0x70));
  EXPECT_EQ(result.exit_status, 3);
  // The destination opens here and the failure comes at a write, so the output must also be free
  // of any claim of success.
  EXPECT_EQ(result.standard_output.find("successful"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothToolsBothModes, FullDisk,
                         testing::Values(ToolMode{Tool::kPack, true}, ToolMode{Tool::kPack, false},
                                         ToolMode{Tool::kUnpack, true},
                                         ToolMode{Tool::kUnpack, false}),
                         [](const testing::TestParamInfo<ToolMode>& param_info) {
                           // Builds names such as UnpackKeyBlob from {kUnpack, false}. GoogleTest
                           // needs them unique within the suite and free of blanks and
                           // punctuation.
                           return std::string(param_info.param.tool == Tool::kPack ? "Pack"
                                                                                   : "Unpack") +
                                  (param_info.param.password_mode ? "Password" : "KeyBlob");
                         });

// A FIFO's open waits for its writer, as any reader's does; one whose
// writer goes without a byte is an empty source, as a directory is.
TEST_F(RealFault, DirectoryOrEmptyFifoSource) {
  scratch_.MakeDirectory("folder");
  const std::string fifo = scratch_.PathOf("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* source : {"folder", "pipe"}) {
    for (const Tool tool : {Tool::kPack, Tool::kUnpack}) {
      std::thread writer;
      if (std::string_view(source) == "pipe") {
        // Opening a FIFO for writing blocks until a reader opens it, so it needs a thread beside
        // the tool's run. The immediate close gives the reader end of file with no bytes. Each run
        // on the pipe needs a fresh writer, hence the join before the next one.
        writer = std::thread([&fifo] { close(open(fifo.c_str(), O_WRONLY | O_CLOEXEC)); });
      }
      const ProcessResult result = Run(tool, source, "out.bin", true);
      if (writer.joinable()) {
        writer.join();
      }
      EXPECT_FALSE(result.timed_out) << source;
      EXPECT_EQ(result.exit_status, 2) << source;
      EXPECT_EQ(result.standard_output,
                tool == Tool::kPack ? kPackSourceEmpty : kUnpackSourceEmpty);
      EXPECT_EQ(result.standard_error, "");
      // An empty source must be refused without leaving a destination behind.
      EXPECT_FALSE(scratch_.Exists("out.bin"));
    }
  }
}

struct DestinationCase {
  // Borrowed, not owned: the string behind it, such as too_long below, must outlive the case.
  const char* name;
  std::uint32_t code;
};

TEST_F(RealFault, DirectoryOrLongDestination) {
  scratch_.MakeDirectory("folder");
  // 300 bytes is beyond the 255 that common Linux file systems allow for one name, so the open
  // fails whatever the directory holds.
  const std::string too_long(300, 'n');
  const DestinationCase cases[] = {{"folder", 5}, {too_long.c_str(), 0xce}};
  for (const Tool tool : {Tool::kPack, Tool::kUnpack}) {
    const std::string source = MakeSource(tool, true);
    for (const DestinationCase& destination : cases) {
      const ProcessResult result = Run(tool, source, destination.name, true);
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.standard_error,
                FailureReports(tool, "Error opening destination file!\n", destination.code))
          << destination.name;
      EXPECT_EQ(result.exit_status, 3);
    }
  }
}

TEST_F(RealFault, SourceNameTooLongCountsAsEmpty) {
  for (const Tool tool : {Tool::kPack, Tool::kUnpack}) {
    // No source is made: the name cannot exist, and the tools must answer as they do for an empty
    // file, with status 2, not 3.
    const ProcessResult result = Run(tool, std::string(300, 's'), "out.bin", true);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_output, tool == Tool::kPack ? kPackSourceEmpty : kUnpackSourceEmpty);
  }
}

// A header whose length no key pair makes is refused as a failed
// allocation, and nothing is allocated for it.
TEST_F(RealFault, HugeBlobLengthRefused) {
  scratch_.MakeDirectory("home/.local/share/vaultpack", 0700);
  // The length field claims 4294967295 bytes while 100 follow it. With no password argument below,
  // vaultunpack takes the key-blob path and reads this field.
  scratch_.Write("huge.bin", LittleEndian32(0xFFFFFFFFU) + PatternBytes(100));
  const std::string trace = scratch_.PathOf("allocations.txt");
  const ProcessResult result =
      RunTool(Tool::kUnpack, {"huge.bin", "out.bin"}, scratch_.path(), home_,
              {{"VAULTPACK_FAULT", "malloc"},
               {"VAULTPACK_FAULT_AT", "1000000"},
               {"VAULTPACK_FAULT_TRACE", trace}});
  EXPECT_EQ(result.standard_error,
            FailureReports(Tool::kUnpack, "Memory allocation error.\n", 0x8007000e));
  EXPECT_EQ(result.exit_status, 3);
  // The trace path was handed to the run, so a file appearing there means an allocation was
  // recorded. Its contents are printed to show which.
  EXPECT_FALSE(scratch_.Exists("allocations.txt")) << scratch_.Read("allocations.txt");
}

// The container made read-only between runs, by an unprivileged user for
// whom the modes hold.
class ReadOnlyContainer : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.MakeDirectory("user/home");
    scratch_.Write("user/plain.bin", PatternBytes(2500, 5));
    // Comes after the files are made, since the tool runs as that user and must be able to read
    // the source and create files beside it.
    scratch_.GiveToUnprivilegedUser("user");
  }

  ProcessResult Run(Tool tool, const std::vector<std::string>& arguments) {
    ProcessOptions options;
    options.environment = ToolEnvironment(scratch_.PathOf("user/home"));
    // File names passed to the tool are relative to user, while the Scratch calls in the tests
    // need the user/ prefix.
    options.working_directory = scratch_.PathOf("user");
    options.as_unprivileged_user = true;
    return RunProcess(ToolCommand(tool, arguments), options);
  }

  void MakeReadOnly(const std::string& name) const {
    // Mode 0500 still lets the owner list and enter the directory but not create or remove
    // entries. A failed ASSERT here leaves this helper, not the calling test.
    ASSERT_EQ(chmod(scratch_.PathOf(name).c_str(), 0500), 0);
  }

  Scratch scratch_;
};

TEST_F(ReadOnlyContainer, EarlierPairStillWorks) {
  PlantTestPair(scratch_.PathOf("user/home"));
  // Repeated because the pair was planted after SetUp had handed the tree over.
  scratch_.GiveToUnprivilegedUser("user");
  // A control run while the container is still writable, so a failure of the second pack points to
  // the read-only mode.
  ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "first.bin"}).exit_status, 0);
  MakeReadOnly("user/home/.local/share/vaultpack");
  const ProcessResult packed = Run(Tool::kPack, {"plain.bin", "second.bin"});
  EXPECT_EQ(packed.exit_status, 0) << packed.standard_error;
  // Success alone would not show which pair was used; this line shows that the stored one was
  // found.
  EXPECT_NE(packed.standard_output.find("The user public key has been retrieved. \n"),
            std::string::npos);
  const ProcessResult unpacked = Run(Tool::kUnpack, {"second.bin", "restored.bin"});
  EXPECT_EQ(unpacked.exit_status, 0) << unpacked.standard_error;
  EXPECT_EQ(scratch_.Read("user/restored.bin"), scratch_.Read("user/plain.bin"));
}

TEST_F(ReadOnlyContainer, NoPairStored) {
  scratch_.MakeDirectory("user/home/.local/share/vaultpack");
  scratch_.GiveToUnprivilegedUser("user/home");
  // Starts from a writable container, so that each pass takes write permission from one directory
  // alone.
  ASSERT_EQ(chmod(scratch_.PathOf("user/home/.local/share/vaultpack").c_str(), 0700), 0);
  // A container that is there but read-only fails where the pair is stored;
  // one that cannot be made fails where it is made, at the acquisition.
  for (const auto& [read_only, failing_step] :
       {std::pair<const char*, const char*>{"user/home/.local/share/vaultpack",
                                            "Could not create a user public key.\n"},
        {"user/home/.local/share", "Error during CryptAcquireContext!\n"}}) {
    MakeReadOnly(read_only);
    const ProcessResult result = Run(Tool::kPack, {"plain.bin", "out.bin"});
    EXPECT_EQ(result.standard_error, FailureReports(Tool::kPack, failing_step, 5)) << read_only;
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_FALSE(scratch_.Exists("user/home/.local/share/vaultpack/exchange-key.pem"));
    ASSERT_EQ(chmod(scratch_.PathOf(read_only).c_str(), 0700), 0);
    // The unlink must succeed, so it also checks that the failed run had already created its
    // destination. Removing it gives the next pass the same start.
    ASSERT_EQ(unlink(scratch_.PathOf("user/out.bin").c_str()), 0);
    if (std::string(read_only) == "user/home/.local/share/vaultpack") {
      // Runs after the first pass, so that the second has to create the container inside a
      // read-only parent. As rmdir refuses a directory with entries, it also shows that the failed
      // store left nothing there.
      ASSERT_EQ(rmdir(scratch_.PathOf(read_only).c_str()), 0);
    }
  }
}

}  // namespace
