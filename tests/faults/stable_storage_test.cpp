// A success is on stable storage: the destination flushed once after the last write, its new
// name's folder (or file system) too; a failed flush fails the run; streams are not flushed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "expected_output.h"
#include "fault_fixture.h"
#include "vaultkey_output.h"

namespace {

constexpr const char* kPassword = "flush-password";
constexpr std::uint32_t kIoDevice = 0x45d;
// Long enough for the destination's I/O thread: still one flush.
constexpr std::size_t kPlaintextLength = std::size_t{5} * 1024 * 1024 + 77;

// The fsync calls of a run, as the injector traces them, none failed.
std::map<std::string, std::string> TraceFlushes(const std::string& trace) {
  return {{"VAULTPACK_FAULT", "fsync"},
          {"VAULTPACK_FAULT_AT", "1000000"},
          {"VAULTPACK_FAULT_TRACE", trace}};
}

// The at-th fsync call of a run, failed with EIO.
std::map<std::string, std::string> FailFlush(int at) {
  return {{"VAULTPACK_FAULT", "fsync"},
          {"VAULTPACK_FAULT_AT", std::to_string(at)},
          {"VAULTPACK_FAULT_ERRNO", "EIO"}};
}

// The injector's trace line of the at-th fsync, of the file at path.
std::string FlushLine(int at, const std::string& path) {
  return "fsync " + std::to_string(at) + " " + path + " -1\n";
}

class StableStorage : public ScratchTest {
 protected:
  void SetUp() override {
    scratch_.Write("plain.bin", PatternBytes(kPlaintextLength, 51));
    ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "password.bin", kPassword}).exit_status, 0);
    PlantTestPair(home_);
    ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "key-blob.bin"}).exit_status, 0);
    scratch_.MakeDirectory("made");
  }

  std::string TraceOf(const std::string& name) const {
    return scratch_.Exists(name) ? scratch_.Read(name) : "";
  }
};

// A new destination: its flush, then its folder's, then the success lines; an old one: its own.
TEST_F(StableStorage, FlushedOnceEach) {
  for (const ToolMode& run : kToolModes) {
    const std::string name = NameOf(run);
    const std::string made = "made/" + std::to_string(&run - kToolModes) + ".out";
    const ProcessResult created = Run(run.tool, ModeArguments(run, SourceOf(run), made, kPassword),
                                      TraceFlushes(scratch_.PathOf("created.trace")));
    EXPECT_EQ(created.exit_status, 0) << name << created.standard_error;
    EXPECT_EQ(TraceOf("created.trace"), FlushLine(1, made) + FlushLine(2, "made")) << name;

    scratch_.Write("empty.out", "");
    const ProcessResult existing =
        Run(run.tool, ModeArguments(run, SourceOf(run), "empty.out", kPassword),
            TraceFlushes(scratch_.PathOf("existing.trace")));
    EXPECT_EQ(existing.exit_status, 0) << name << existing.standard_error;
    EXPECT_EQ(TraceOf("existing.trace"), FlushLine(1, "empty.out")) << name;
    for (const char* file : {"created.trace", "existing.trace", "empty.out"}) {
      unlink(scratch_.PathOf(file).c_str());
    }
  }
}

// Either flush failing fails the run with the write step's text and the
// platform's code, before any success line.
TEST_F(StableStorage, FailedFlushIsWriteFailure) {
  for (const ToolMode& run : kToolModes) {
    for (const int at : {1, 2}) {
      const std::string name = NameOf(run) + (at == 1 ? ", the file" : ", the folder");
      const std::string made = "made/failed-" + std::to_string(at) + ".out";
      const ProcessResult result =
          Run(run.tool, ModeArguments(run, SourceOf(run), made, kPassword), FailFlush(at));
      EXPECT_EQ(result.signal, 0) << name;
      EXPECT_EQ(result.exit_status, 3) << name;
      EXPECT_EQ(result.standard_error, FailureReports(run.tool, WriteFailure(run.tool), kIoDevice))
          << name;
      EXPECT_EQ(result.standard_output.find("successful"), std::string::npos) << name;
      unlink(scratch_.PathOf(made).c_str());
    }
  }
}

// Through one's own link, the folder it points into; a write-only folder gets a syncfs.
TEST_F(StableStorage, NewNameFlushedWhereMade) {
  ASSERT_EQ(geteuid(), 0U) << "the test runs the tool as another user";
  // A home without a container: the key container that SetUp made is
  // root's.
  const auto run = [this](const std::string& destination,
                          const std::map<std::string, std::string>& fault) {
    ProcessOptions options;
    options.environment = FaultEnvironment("/nonexistent", fault);
    options.working_directory = scratch_.path();
    options.as_unprivileged_user = true;
    return RunProcess(ToolCommand(Tool::kPack, {"plain.bin", destination, kPassword}), options);
  };
  scratch_.MakeDirectory("elsewhere", 0700);
  scratch_.MakeDirectory("write-only", 0300);
  scratch_.GiveToUnprivilegedUser("made");
  scratch_.GiveToUnprivilegedUser("elsewhere");
  scratch_.GiveToUnprivilegedUser("write-only");
  ASSERT_EQ(symlink("../elsewhere/target.out", scratch_.PathOf("made/link.out").c_str()), 0);
  ASSERT_EQ(lchown(scratch_.PathOf("made/link.out").c_str(), kUnprivilegedId, kUnprivilegedId), 0);
  std::array<char, PATH_MAX> elsewhere{};
  ASSERT_NE(realpath(scratch_.PathOf("elsewhere").c_str(), elsewhere.data()), nullptr);

  const std::string link_trace = scratch_.PathOf("made/link.trace");
  const ProcessResult through_link = run("made/link.out", TraceFlushes(link_trace));
  EXPECT_EQ(through_link.exit_status, 0) << through_link.standard_error;
  EXPECT_EQ(TraceOf("made/link.trace"),
            FlushLine(1, "made/link.out") + FlushLine(2, elsewhere.data()));
  EXPECT_TRUE(scratch_.Read("elsewhere/target.out") == scratch_.Read("password.bin"));

  const std::string traced = "write-only/traced.out";
  ProcessResult unreadable = run(traced, TraceFlushes(scratch_.PathOf("write-only/fsync.trace")));
  EXPECT_EQ(unreadable.exit_status, 0) << unreadable.standard_error;
  unreadable = run("write-only/synced.out",
                   {{"VAULTPACK_FAULT", "syncfs"},
                    {"VAULTPACK_FAULT_AT", "1000000"},
                    {"VAULTPACK_FAULT_TRACE", scratch_.PathOf("write-only/syncfs.trace")}});
  EXPECT_EQ(unreadable.exit_status, 0) << unreadable.standard_error;
  EXPECT_EQ(TraceOf("write-only/fsync.trace"), FlushLine(1, traced));
  EXPECT_EQ(TraceOf("write-only/syncfs.trace"), "syncfs 1 write-only/synced.out -1\n");

  const ProcessResult failed = run(
      "write-only/failed.out", {{"VAULTPACK_FAULT", "syncfs"}, {"VAULTPACK_FAULT_ERRNO", "EIO"}});
  EXPECT_EQ(failed.exit_status, 3);
  EXPECT_EQ(failed.standard_error,
            FailureReports(Tool::kPack, WriteFailure(Tool::kPack), kIoDevice));
}

// A pipe or a character device holds nothing to flush: no fsync, and the
// run succeeds.
TEST_F(StableStorage, PipeOrCharacterDeviceIsNotFlushed) {
  for (const ToolMode& run : kToolModes) {
    for (const char* destination : {"/dev/null", "/dev/stdout"}) {
      const std::string name = NameOf(run) + " into " + destination;
      const ProcessResult result =
          Run(run.tool, ModeArguments(run, SourceOf(run), destination, kPassword),
              TraceFlushes(scratch_.PathOf("device.trace")));
      EXPECT_EQ(result.exit_status, 0) << name << result.standard_error;
      EXPECT_EQ(TraceOf("device.trace"), "") << name;
    }
  }
}

// vaultkey's export flushes the file it makes and its folder; a failed
// flush is a failed write.
TEST_F(StableStorage, ExportIsFlushedWithItsFolder) {
  ASSERT_EQ(Run(Tool::kKey, {"create"}).exit_status, 0);
  const ProcessResult exported =
      Run(Tool::kKey, {"export", "made/pair.pem"}, TraceFlushes(scratch_.PathOf("export.trace")));
  EXPECT_EQ(exported.exit_status, 0) << exported.standard_error;
  EXPECT_EQ(exported.standard_output, ExportedLine("made/pair.pem"));
  EXPECT_EQ(TraceOf("export.trace"), FlushLine(1, "made/pair.pem") + FlushLine(2, "made"));

  for (const int at : {1, 2}) {
    const std::string file = "made/failed-" + std::to_string(at) + ".pem";
    const ProcessResult failed = Run(Tool::kKey, {"export", file}, FailFlush(at));
    EXPECT_EQ(failed.exit_status, 3) << at;
    EXPECT_EQ(failed.standard_output, "") << at;
    EXPECT_EQ(failed.standard_error,
              ErrorReport("Error writing the file " + file + ".\n", kIoDevice))
        << at;
  }
}

}  // namespace
