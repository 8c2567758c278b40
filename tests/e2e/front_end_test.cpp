// The front end: usage text, file-length guards, exit statuses.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "expected_output.h"
#include "tool_harness.h"

namespace {

struct FileSetup {
  std::string name;
  std::string contents;
  // Some cases narrow this: 0200 leaves a file its owner cannot read, 0400 one its owner cannot
  // write.
  mode_t mode = 0644;
};

// Who runs a case: the caller, or the unprivileged user (for a file that
// the user may not read or write; on the Linux build alone).
enum class RunAs { kCaller, kUnprivilegedUser };

// One row of the guard table: the files to lay down, the arguments, and the exact standard output
// and status wanted. Standard error has no field, as it must be empty in each case.
struct GuardCase {
  const char* label;
  Tool tool;
  std::vector<std::string> arguments;
  std::vector<FileSetup> files;
  std::string expected_output;
  int expected_status;
  RunAs run_as = RunAs::kCaller;
};

const std::string kSource = PatternBytes(1500);
constexpr RunAs kUnprivileged = RunAs::kUnprivilegedUser;

// The statuses fall into three groups: 1 for too few arguments, 2 for a source or destination that
// is refused, 0 for a run that goes through.
std::vector<GuardCase> GuardCases() {
  const std::vector<std::string> pack_arguments = {"in.bin", "out.bin", "pw"};
  // The whole text of a good password run. The cases with status 0 share it, so an empty
  // destination or an extra argument must not change a word.
  const std::string packed = PackPasswordRun("in.bin", "out.bin");
  // A source that is missing, empty, a directory or unreadable gives one and the same text.
  // SourceIsDestination needs no guard of its own: the 1500-byte source is also the destination,
  // which is therefore not empty.
  return {
      {"NoArguments", Tool::kPack, {}, {}, kUsageText, 1},
      {"OneArgument", Tool::kPack, {"in.bin"}, {{"in.bin", kSource}}, kUsageText, 1},
      {"UnpackOneArgument", Tool::kUnpack, {"in.bin"}, {{"in.bin", kSource}}, kUsageText, 1},
      {"MissingSource", Tool::kPack, {"missing.bin", "out.bin", "pw"}, {}, kPackSourceEmpty, 2},
      {"EmptySource", Tool::kPack, pack_arguments, {{"in.bin", ""}}, kPackSourceEmpty, 2},
      {"UnpackMissingSource", Tool::kUnpack, {"missing.bin", "out.bin"}, {}, kUnpackSourceEmpty, 2},
      {"DirectorySource", Tool::kPack, {"home", "out.bin", "pw"}, {}, kPackSourceEmpty, 2},
      {"UnreadableSource",
       Tool::kPack,
       pack_arguments,
       {{"in.bin", kSource, 0200}},
       kPackSourceEmpty,
       2,
       kUnprivileged},
      {"NonEmptyDestination",
       Tool::kPack,
       pack_arguments,
       {{"in.bin", kSource}, {"out.bin", "keep"}},
       kPackDestinationNotEmpty,
       2},
      {"UnpackNonEmptyDestination",
       Tool::kUnpack,
       pack_arguments,
       {{"in.bin", kSource}, {"out.bin", "keep"}},
       kUnpackDestinationNotEmpty,
       2},
      {"SourceIsDestination",
       Tool::kPack,
       {"in.bin", "in.bin", "pw"},
       {{"in.bin", kSource}},
       kPackDestinationNotEmpty,
       2},
      {"WriteOnlyNonEmptyDestination",
       Tool::kPack,
       pack_arguments,
       {{"in.bin", kSource}, {"out.bin", "keep", 0200}},
       kPackDestinationNotEmpty,
       2,
       kUnprivileged},
      {"ReadOnlySource",
       Tool::kPack,
       pack_arguments,
       {{"in.bin", kSource, 0400}},
       packed,
       0,
       kUnprivileged},
      {"EmptyDestination",
       Tool::kPack,
       pack_arguments,
       {{"in.bin", kSource}, {"out.bin", ""}},
       packed,
       0},
      {"FourthArgumentIgnored",
       Tool::kPack,
       {"in.bin", "out.bin", "pw", "extra"},
       {{"in.bin", kSource}},
       packed,
       0},
  };
}

class GuardTest : public ToolTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(GuardTest, ExpectedTextAndStatus) {
  const GuardCase& test_case = GetParam();
  const bool unprivileged = test_case.run_as == RunAs::kUnprivilegedUser;
  if (unprivileged) {
    SKIP_FOR_FOREIGN_BUILD();
  }
  for (const FileSetup& file : test_case.files) {
    scratch_.Write(file.name, file.contents, file.mode);
  }
  // Comes after the writes, so that the files change hands too: ReadOnlySource has mode 0400 and
  // can be read by its owner alone.
  if (unprivileged) {
    scratch_.GiveToUnprivilegedUser();
  }
  const ProcessResult result =
      Run(test_case.tool, test_case.arguments, {.as_unprivileged_user = unprivileged});

  EXPECT_EQ(result.standard_output, test_case.expected_output);
  // The refusals tested here go to standard output, so this holds for status 1 and 2 as well.
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.exit_status, test_case.expected_status);
  // Files that were there stay as they were, unless the tool wrote its
  // destination; nothing else appears.
  for (const FileSetup& file : test_case.files) {
    // Only out.bin after a successful run may differ, as in EmptyDestination, where the run fills
    // it; the source must match in every case.
    if (test_case.expected_status != 0 || file.name != "out.bin") {
      EXPECT_EQ(scratch_.Read(file.name), file.contents) << file.name;
    }
  }
  // With fewer than two files no out.bin was laid down, so a refused run must not have made one.
  // NonEmptyDestination lists two and is covered by the loop above.
  if (test_case.expected_status != 0 && test_case.files.size() < 2) {
    EXPECT_FALSE(scratch_.Exists("out.bin"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardTest, ::testing::ValuesIn(GuardCases()), LabelOfCase());

TEST_F(ToolTest, UsageWaitsForOneByteOfPipedInput) {
  // The pause after the usage text is met from the pipe, so the run ends by itself with no key
  // pressed.
  const ProcessResult result = Run(Tool::kUnpack, {}, {.standard_input = "xyz"});
  EXPECT_EQ(result.standard_output, kUsageText);
  EXPECT_EQ(result.exit_status, 1);
}

// A console that has gone away (standard output a pipe nobody reads) must
// not end a run half-way: the run completes and says so in its status.
TEST_F(ToolTest, RunsWithoutStandardOutput) {
  SKIP_FOR_FOREIGN_BUILD();
  const std::string source = PatternBytes(2500);
  scratch_.Write("in.bin", source);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  // Closed before the fork, so that neither process holds the read end and the child's first write
  // finds no reader.
  close(pipe_ends[0]);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // An ignored signal would stay ignored across execl and hide a tool that does not deal with
    // SIGPIPE; the default action would end such a tool at its first write.
    std::signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    dup2(pipe_ends[1], STDOUT_FILENO);
    if (chdir(scratch_.path().c_str()) != 0) {
      // _exit, because the child must not run the test program's exit handlers or flush its copied
      // buffers. The statuses 125 and 127 tell a failed chdir from a failed execl.
      _exit(125);
    }
    execl(VAULTPACK_BINARY, VAULTPACK_BINARY, "in.bin", "out.bin", "pw",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Password mode writes no header and the cipher keeps the length: 2500 bytes in, 2500 out.
  EXPECT_EQ(scratch_.Read("out.bin").size(), source.size());
}

// Reads what the terminal shows until the text appears or time runs out.
std::string ReadTerminalUntil(int terminal, const std::string& wanted) {
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (shown.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd wait = {terminal, POLLIN, 0};
    // Waits in steps of 100 ms, so that the deadline is looked at even while the terminal stays
    // silent.
    if (poll(&wait, 1, 100) > 0) {
      char chunk[256];
      const ssize_t count = read(terminal, chunk, sizeof chunk);
      // On Linux a read from the master side fails once the child has gone, which ends the wait
      // before the deadline.
      if (count <= 0) {
        break;
      }
      shown.append(chunk, static_cast<std::size_t>(count));
    }
  }
  // Returned whether or not the text came, so the callers have to look for it themselves.
  return shown;
}

TEST(UsageOnATerminal, WaitsForAKeyAndDoesNotEchoIt) {
  SKIP_FOR_FOREIGN_BUILD();
  int terminal = -1;
  // The child gets a new pseudo-terminal as its three standard streams, so the tool finds a
  // console there; the parent keeps the master side in terminal.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(VAULTPACK_BINARY, VAULTPACK_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string shown = ReadTerminalUntil(terminal, "Press any key to exit.");
  // The terminal turns each line feed into a carriage return and a line feed, hence \r\n.
  EXPECT_NE(shown.find("<password> is optional.\r\nPress any key to exit."), std::string::npos)
      << shown;

  // Gives a tool that does not wait the time to exit. With WNOHANG, waitpid then returns 0 only if
  // the child is still running.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "exited before a key was pressed";

  ASSERT_EQ(write(terminal, "q", 1), 1);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The child has ended, so an echoed q would turn up in what the terminal still holds. With no
  // echo the read stops at the hang-up, or at the deadline.
  const std::string after = ReadTerminalUntil(terminal, "q");
  EXPECT_EQ(after.find('q'), std::string::npos) << "the key was echoed";
  close(terminal);
}

// A name's control characters show as '?' on a terminal, as ls shows them; elsewhere as they are.
TEST_F(ToolTest, NamesOnATerminal) {
  SKIP_FOR_FOREIGN_BUILD();
  const std::string name = "a\033[2J\x9b\x7f.txt";
  scratch_.Write(name, "a name that drives a terminal");
  // The redirected run must give the name byte for byte, and its output file is the reference for
  // the terminal run below.
  const ProcessResult redirected = Run(Tool::kPack, {name, "redirected.vp", "pw"});
  EXPECT_EQ(redirected.exit_status, 0);
  EXPECT_NE(redirected.standard_output.find("file, " + name + ", is open"), std::string::npos);

  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(scratch_.path().c_str()) != 0) {
      _exit(125);
    }
    execl(VAULTPACK_BINARY, VAULTPACK_BINARY, name.c_str(), "shown.vp", "pw",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Read before waitpid, because the terminal's buffer is limited and a child writing to a full
  // one would block for good.
  const std::string shown = ReadTerminalUntil(terminal, "The encrypted data is in file shown.vp.");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(shown.find("Encryption of the file a?[2J??.txt was successful."), std::string::npos)
      << shown;
  // Looks at all that was shown, so the name must be made harmless in the opening line as well as
  // in the success line.
  EXPECT_EQ(shown.find('\033'), std::string::npos) << shown;
  // Only the display changes: the same file and password must give the same bytes in both runs.
  EXPECT_EQ(scratch_.Read("shown.vp"), scratch_.Read("redirected.vp"));
}

}  // namespace
