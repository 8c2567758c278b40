// Pipes, FIFOs, process substitution and sockets as source or destination, through a real shell.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>

#include "expected_output.h"
#include "independent_check.h"
#include "key_pairs.h"
#include "sanitizer_build.h"
#include "tool_harness.h"

namespace {

// The space in it makes an unquoted use in a script show: the password would split into two
// arguments.
constexpr const char* kPassword = "stream password";
// Goes with the 3072-bit pair that SetUp plants: an RSA ciphertext of that size takes 3072 / 8 =
// 384 bytes, which leaves 12 for the rest of the blob. Another key size there needs another value
// here.
constexpr std::uint32_t kBlobLength = 396;

// Common ground of the stream tests. Prepare lays out plain.bin and in.bin, Shell or StartOn runs
// a tool on streams, and ExpectOutput judges out.bin against the files that Prepare left, so it
// has to come after both.
class StreamTest : public ToolTest {
 protected:
  void SetUp() override {
    SKIP_FOR_FOREIGN_BUILD();
    // A pair in the container first, so that every key-blob run below
    // retrieves it; one made once for all the tests.
    for (const char* folder : {"home/.local", "home/.local/share", "home/.local/share/vaultpack"}) {
      // Outermost first, so that each folder's parent exists by the time it is made.
      scratch_.MakeDirectory(folder, 0700);
    }
    scratch_.Write("home/.local/share/vaultpack/exchange-key.pem", RsaPemOfBits(3072), 0600);
  }

  // Writes the plaintext, and for vaultunpack the protected file that it
  // reads, made from a file as always; the tool's source is in.bin.
  void Prepare(Tool tool, bool password_mode, const std::string& plaintext) {
    // Kept for both tools as the reference that ExpectOutput compares with, since in.bin is the
    // protected form when the tool unpacks.
    scratch_.Write("plain.bin", plaintext);
    if (tool == Tool::kPack) {
      scratch_.Write("in.bin", plaintext);
      return;
    }
    std::vector<std::string> arguments = {"plain.bin", "in.bin"};
    if (password_mode) {
      arguments.emplace_back(kPassword);
    }
    // ASSERT_EQ returns from the function it stands in, which is why Prepare has to return void.
    ASSERT_EQ(Run(Tool::kPack, arguments).exit_status, 0);
  }

  // bash with pipefail, so the status is the tool's; "$@" is the password in password mode.
  ProcessResult Shell(const std::string& script, Tool tool = Tool::kPack,
                      bool password_mode = true) const {
    ProcessOptions options;
    options.environment = EnvironmentOfRuns();
    options.environment.push_back("TOOL=" + ProgramOf(tool));
    // The password travels in the environment and not in the script's text, so it needs no quoting
    // for the shell.
    if (password_mode) {
      options.environment.push_back(std::string("PASSWORD=") + kPassword);
    }
    options.working_directory = scratch_.path();
    // The + expansion gives the quoted value if PASSWORD is set and no word at all if it is not.
    // So "$@" in a script is exactly one argument, spaces kept, in password mode, and vanishes in
    // key-blob mode.
    return RunProcess(
        {"/bin/bash", "-c", "set -o pipefail; set -- ${PASSWORD+\"$PASSWORD\"}; " + script},
        options);
  }

  // Standard error on /dev/null; the caller waits.
  pid_t StartOn(Tool tool, const std::vector<std::string>& arguments, int input, int output) const {
    // Everything that allocates is done before the fork; the child then has only to redirect,
    // change folder and exec.
    std::vector<std::string> argv_text = {ProgramOf(tool)};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment_text = EnvironmentOfRuns();
    std::vector<char*> argv = CStrings(argv_text);
    std::vector<char*> environment = CStrings(environment_text);
    const pid_t child = fork();
    if (child == 0) {
      // An ignored signal stays ignored across execve, so the default is set here whatever the
      // test process inherited.
      std::signal(SIGPIPE, SIG_DFL);
      // The copies that dup2 makes do not carry the close-on-exec flag, so descriptors opened with
      // it still reach the tool as its standard input and output.
      if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
          chdir(scratch_.path().c_str()) != 0) {
        _exit(125);
      }
      const int error = open("/dev/null", O_WRONLY);
      dup2(error, STDERR_FILENO);
      // Leaves the tool its three standard streams only. A stray copy of a pipe's writing end
      // would hold off the end of file that the pipe's reader waits for.
      closefrom(3);
      execve(argv[0], argv.data(), environment.data());
      // Reached only if execve fails. _exit leaves out the exit handlers and the buffered output
      // that the child copied from the test process.
      _exit(127);
    }
    return child;
  }

  void ExpectOutput(Tool tool, bool password_mode) {
    const std::string out = scratch_.Read("out.bin");
    if (tool == Tool::kUnpack) {
      // Compared inside EXPECT_TRUE, as below, so that a failure prints the message and not
      // megabytes of binary data.
      EXPECT_TRUE(out == scratch_.Read("plain.bin")) << "the plaintext did not come back";
    } else if (password_mode) {
      // Password mode writes no header, so the whole file must equal what OpenSSL makes of the
      // same source under the MD5 of the password's bytes.
      EXPECT_TRUE(out == OpensslRc4(scratch_.PathOf("in.bin"), Md5Hex(PasswordBytesOf(kPassword))))
          << "the body is not RC4 under the password's key";
    } else {
      // Without a password there is no key to work out apart from the tool, so the file is
      // unpacked again, from file to file, and compared with the plaintext.
      ASSERT_EQ(Run(Tool::kUnpack, {"out.bin", "back.bin"}).exit_status, 0);
      EXPECT_TRUE(scratch_.Read("back.bin") == scratch_.Read("plain.bin")) << "no round trip";
    }
  }
};

// What a whole run writes, lines alone.
std::string RunLines(Tool tool, bool password_mode, const std::string& source,
                     const std::string& destination) {
  // Unpacking prints the same lines in both modes; password_mode matters for packing alone.
  if (tool == Tool::kUnpack) {
    return UnpackRun(source, destination);
  }
  return password_mode ? PackPasswordRun(source, destination)
                       : PackKeyBlobRun(source, destination, true, kBlobLength);
}

// One way to connect the tool to its source and destination, together with the names its lines
// should then show.
struct Wiring {
  const char* label;
  // A script that names a file by a name only the shell knows writes it to name.txt.
  const char* script;
  const char* source;       // as the tool is given it; empty: in name.txt
  const char* destination;  // the same
  bool lines_on_error;      // the destination is standard output
};

// StreamCases picks PipesBothWays by its index, 3, so new rows belong after it. Where a background
// cat fills out.bin, the script waits for it; otherwise the file could be read before it is
// complete. In the two substitution rows "$1" is the path that bash made up, and "${@:2}" passes
// on the password, if there is one.
const Wiring kWirings[] = {
    {"StdinPipe", R"(cat in.bin | "$TOOL" /dev/stdin out.bin "$@")", "/dev/stdin", "out.bin",
     false},
    {"StdoutPipe", R"("$TOOL" in.bin /dev/stdout "$@" | cat > out.bin)", "in.bin", "/dev/stdout",
     true},
    {"StdoutEmptyFile", R"(: > out.bin; "$TOOL" in.bin /dev/fd/1 "$@" > out.bin)", "in.bin",
     "/dev/fd/1", true},
    {"PipesBothWays", R"(cat in.bin | "$TOOL" /dev/stdin /dev/stdout "$@" | cat > out.bin)",
     "/dev/stdin", "/dev/stdout", true},
    {"FifoSource",
     R"(mkfifo in.fifo; cat in.bin > in.fifo & "$TOOL" in.fifo out.bin "$@" && wait $!)", "in.fifo",
     "out.bin", false},
    {"FifoDestination",
     R"(mkfifo out.fifo; cat out.fifo > out.bin & "$TOOL" in.bin out.fifo "$@" && wait $!)",
     "in.bin", "out.fifo", false},
    {"SubstitutedSource",
     R"(run() { printf %s "$1" > name.txt; "$TOOL" "$1" out.bin "${@:2}"; }; run <(cat in.bin) "$@")",
     "", "out.bin", false},
    {"SubstitutedDestination",
     R"(run() { printf %s "$1" > name.txt; "$TOOL" in.bin "$1" "${@:2}"; }
        run >(cat > out.bin) "$@" && wait $!)",
     "in.bin", "", false},
};

struct StreamCase {
  std::string label;
  Tool tool;
  bool password_mode;
  Wiring wiring;
  std::size_t length;
};

// Every wiring in password mode; the key-blob mode, whose header is the
// only difference the handles see, on the wiring of two pipes.
std::vector<StreamCase> StreamCases() {
  // Each tool gets the eight wirings in password mode and two key-blob cases, ten in all, so the
  // suite has twenty.
  std::vector<StreamCase> cases;
  for (const Tool tool : {Tool::kPack, Tool::kUnpack}) {
    // Leads the label, so that one wiring gives two different labels for the two tools.
    const std::string name = tool == Tool::kPack ? "Pack" : "Unpack";
    for (const Wiring& wiring : kWirings) {
      cases.push_back({name + "Password" + wiring.label, tool, true, wiring, 2500});
    }
    cases.push_back({name + "KeyBlob" + kWirings[3].label, tool, false, kWirings[3], 2500});
    // Past 2 MiB, where the handles take their I/O threads.
    cases.push_back(
        {name + "LargePipesBothWays", tool, false, kWirings[3], std::size_t{3} * 1024 * 1024 + 17});
  }
  return cases;
}

class StreamRoundTrip : public StreamTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamRoundTrip, LinesApart) {
  const StreamCase& test = GetParam();
  Prepare(test.tool, test.password_mode, PatternBytes(test.length, 7));
  const ProcessResult result = Shell(test.wiring.script, test.tool, test.password_mode);
  ASSERT_EQ(result.exit_status, 0) << result.standard_output << result.standard_error;
  // Bash picks the path of a process substitution, so the expected lines can only be built after
  // the run. No row leaves both source and destination empty, so one name.txt is enough, and
  // printf %s adds no newline to it.
  const std::string named = scratch_.Exists("name.txt") ? scratch_.Read("name.txt") : "";
  const std::string source = *test.wiring.source != '\0' ? test.wiring.source : named;
  const std::string destination =
      *test.wiring.destination != '\0' ? test.wiring.destination : named;
  const std::string lines = RunLines(test.tool, test.password_mode, source, destination);
  // The lines must be on one stream and the other must be empty. With lines_on_error the tool's
  // standard output carries the data, but the script sends that to out.bin, so the shell's own
  // standard output stays empty.
  EXPECT_EQ(test.wiring.lines_on_error ? result.standard_error : result.standard_output, lines);
  EXPECT_EQ(test.wiring.lines_on_error ? result.standard_output : result.standard_error, "");
  ExpectOutput(test.tool, test.password_mode);
}

INSTANTIATE_TEST_SUITE_P(Wirings, StreamRoundTrip, ::testing::ValuesIn(StreamCases()),
                         LabelOfCase());

// With /dev/stdout as the destination the guard's text goes to standard error.
TEST_F(StreamTest, EmptyStreamRefused) {
  for (const Tool tool : {Tool::kPack, Tool::kUnpack}) {
    for (const bool password_mode : {true, false}) {
      const std::string empty = tool == Tool::kPack ? kPackSourceEmpty : kUnpackSourceEmpty;
      // The colon command writes nothing and ends, so the tool meets the end of file at its first
      // read.
      const ProcessResult to_file =
          Shell(R"(: | "$TOOL" /dev/stdin out.bin "$@")", tool, password_mode);
      EXPECT_EQ(to_file.exit_status, 2);
      EXPECT_EQ(to_file.standard_output, empty);
      EXPECT_EQ(to_file.standard_error, "");
      // The source is found empty before the destination is created.
      EXPECT_FALSE(scratch_.Exists("out.bin"));

      // wc itself succeeds, so the status 2 comes through because of pipefail. Its count of 0
      // shows that neither data nor the message went into the pipe.
      const ProcessResult to_pipe =
          Shell(R"(: | "$TOOL" /dev/stdin /dev/stdout "$@" | wc -c)", tool, password_mode);
      EXPECT_EQ(to_pipe.exit_status, 2);
      EXPECT_EQ(to_pipe.standard_output, "0\n");
      EXPECT_EQ(to_pipe.standard_error, empty);
    }
  }
}

// The two sizes count different things: length is the plaintext's, while first counts bytes of
// in.bin, which for vaultunpack is the protected file, longer by its header in key-blob mode.
struct BurstCase {
  const char* label;
  Tool tool;
  bool password_mode;
  std::size_t length;  // of the plaintext
  std::size_t first;   // bytes of the stream before the writer pauses
};

class StreamInBursts : public StreamTest, public ::testing::WithParamInterface<BurstCase> {};

// A first read may give one byte; every piece is whole, also across the key-blob header.
TEST_P(StreamInBursts, EveryByteArrives) {
  const BurstCase& test = GetParam();
  Prepare(test.tool, test.password_mode, PatternBytes(test.length, 9));
  const std::string first = std::to_string(test.first);
  // tail counts from 1, so first + 1 is the byte where head stopped: with first = 999, head sends
  // bytes 1 to 999 and tail goes on from byte 1000. The pause lets the tool's read return with the
  // first part alone before the rest arrives.
  const ProcessResult result =
      Shell("{ head -c " + first + " in.bin; sleep 0.3; tail -c +" +
                std::to_string(test.first + 1) + " in.bin; } | \"$TOOL\" /dev/stdin out.bin \"$@\"",
            test.tool, test.password_mode);
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_output,
            RunLines(test.tool, test.password_mode, "/dev/stdin", "out.bin"));
  ExpectOutput(test.tool, test.password_mode);
}

// In key-blob mode the header takes 4 + 396 = 400 bytes. A pause after 2 bytes therefore splits
// the length field, one after 100 falls inside the blob, and one after 1000 comes 600 bytes into
// the body. OneByte pauses before its only byte, and AWholePiece between its last byte and the end
// of file.
INSTANTIATE_TEST_SUITE_P(
    Bursts, StreamInBursts,
    ::testing::Values(BurstCase{"OneByte", Tool::kPack, true, 1, 0},
                      BurstCase{"OneByteThenMore", Tool::kPack, true, 2500, 1},
                      BurstCase{"AWholePiece", Tool::kPack, true, 1000, 1000},
                      BurstCase{"APieceLessOne", Tool::kPack, true, 999, 500},
                      BurstCase{"APieceAndOne", Tool::kPack, false, 1001, 1000},
                      BurstCase{"TwoWholePieces", Tool::kUnpack, true, 2000, 999},
                      BurstCase{"HeaderLengthSplit", Tool::kUnpack, false, 2500, 2},
                      BurstCase{"BlobSplit", Tool::kUnpack, false, 2500, 100},
                      BurstCase{"BodyAfterAWholePiece", Tool::kUnpack, false, 2500, 1000}),
    LabelOfCase());

// Fails at a write with status 3 and the code of a closed pipe, every line on standard error.
TEST_F(StreamTest, LeavingReaderFailsTheRun) {
  // 4 MiB is far more than a pipe holds, so the tool is still writing when head has taken its 1000
  // bytes and left.
  Prepare(Tool::kPack, true, PatternBytes(std::size_t{4} << 20U, 5));
  const ProcessResult result = Shell(R"("$TOOL" in.bin /dev/stdout "$@" | head -c 1000 | wc -c)");
  // A tool ended by SIGPIPE would give 128 + 13 = 141; 3 shows that it saw the write fail and
  // reported it.
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_EQ(result.standard_output, "1000\n");
  EXPECT_EQ(result.standard_error,
            PackOpenedLines("in.bin", "/dev/stdout") + PackPasswordKeyLines() + PackBufferLine() +
                FailureReports(Tool::kPack, WriteFailure(Tool::kPack), 0xe8));
}

// Sockets cannot be opened by name: /dev/stdin and /dev/stdout go through the standard handles.
TEST_F(StreamTest, SocketsBothWays) {
  const std::string plaintext = PatternBytes(300000, 4);
  // The tool gets the plaintext over the socket; in.bin is there for the OpenSSL comparison at the
  // end.
  Prepare(Tool::kPack, true, plaintext);
  std::array<int, 2> into{};
  std::array<int, 2> out_of{};
  // In both pairs the test keeps end 0 and the tool gets end 1.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, into.data()), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out_of.data()), 0);
  const pid_t child =
      StartOn(Tool::kPack, {"/dev/stdin", "/dev/stdout", kPassword}, into[1], out_of[1]);
  ASSERT_GT(child, 0);
  // The test must drop its copies of the tool's ends: with out_of[1] still open here, the reading
  // loop below would never see the end of file.
  close(into[1]);
  close(out_of[1]);
  // Writing needs a thread of its own. If the test sent everything before reading, the tool could
  // block on a full output socket and stop reading, and both sides would wait for each other.
  std::thread feeder([&] {
    std::size_t sent = 0;
    while (sent < plaintext.size()) {
      // A write may take fewer bytes than offered, so each round goes on from what has been sent.
      const ssize_t count = write(into[0], plaintext.data() + sent, plaintext.size() - sent);
      if (count <= 0) {
        break;
      }
      sent += static_cast<std::size_t>(count);
    }
    // Ends the writing direction only, which the tool sees as end of file; the descriptor itself
    // is closed after the thread has been joined.
    shutdown(into[0], SHUT_WR);
  });
  std::string received;
  std::array<char, 65536> chunk{};
  for (ssize_t count = 0; (count = read(out_of[0], chunk.data(), chunk.size())) > 0;) {
    received.append(chunk.data(), static_cast<std::size_t>(count));
  }
  feeder.join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(into[0]);
  close(out_of[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(received ==
              OpensslRc4(scratch_.PathOf("in.bin"), Md5Hex(PasswordBytesOf(kPassword))));
}

// What was typed before the end of file is the source, and one end of file ends it, as for cat.
class StreamOnATerminal : public StreamTest {};

TEST_F(StreamOnATerminal, EndsAtTheFirstEndOfFile) {
  std::vector<std::string> argv_text = {ProgramOf(Tool::kPack), "/dev/stdin", "out.bin", kPassword};
  std::vector<std::string> environment_text = EnvironmentOfRuns();
  std::vector<char*> argv = CStrings(argv_text);
  std::vector<char*> environment = CStrings(environment_text);
  int terminal = -1;
  // The child gets the new terminal as all three of its standard streams, so /dev/stdin is the
  // terminal.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(scratch_.path().c_str()) != 0) {
      _exit(125);
    }
    execve(argv[0], argv.data(), environment.data());
    _exit(127);
  }
  // Ends with a newline on purpose: Ctrl-D means end of file only at the start of a line. After a
  // partial line it would merely hand over what had been typed so far.
  const std::string typed = "a line typed\nand another\n";
  ASSERT_EQ(write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ASSERT_EQ(write(terminal, "\x04", 1), 1);
  // Reads what the terminal shows until the program has ended, or ten
  // seconds have passed (it would then be waiting for a second end).
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd wait = {terminal, POLLIN, 0};
    std::array<char, 4096> shown{};
    // Once the child's side of the terminal is closed, poll returns at once and read fails. The
    // sleep keeps the loop from spinning until waitpid sees the end.
    if (poll(&wait, 1, 50) > 0 && read(terminal, shown.data(), shown.size()) <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Returns 0 only if the program still runs. If the loop has already collected it, this call
  // fails with -1 and status keeps the value from there.
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    close(terminal);
    FAIL() << "the run did not end at the end of file";
  }
  close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  scratch_.Write("typed.bin", typed);
  // Equality also shows that the Ctrl-D itself did not become part of the source.
  EXPECT_EQ(scratch_.Read("out.bin"),
            OpensslRc4(scratch_.PathOf("typed.bin"), Md5Hex(PasswordBytesOf(kPassword))));
}

// A sanitizer's runtime holds far more memory than the programs.
constexpr bool kSanitized = kUnderAddressSanitizer || kUnderThreadSanitizer;

// The parameter is the mode: true for the password, false for the key blob.
class LongPipeline : public StreamTest, public ::testing::WithParamInterface<bool> {};

// 300 MiB through pipes come back whole in under 10 MiB of memory each (not measured sanitized).
TEST_P(LongPipeline, ComesBackWholeInBoundedMemory) {
  const bool password_mode = GetParam();
  constexpr std::uint64_t kLength = std::uint64_t{300} << 20U;
  std::array<int, 2> into{};
  std::array<int, 2> between{};
  std::array<int, 2> out_of{};
  // The data runs from the feeder through into to the packer, through between to the unpacker, and
  // through out_of back to the test.
  ASSERT_EQ(pipe2(into.data(), O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(between.data(), O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out_of.data(), O_CLOEXEC), 0);
  std::vector<std::string> pack = {"/dev/stdin", "/dev/stdout"};
  std::vector<std::string> unpack = pack;
  if (password_mode) {
    pack.emplace_back(kPassword);
    unpack.emplace_back(kPassword);
  }
  const pid_t packer = StartOn(Tool::kPack, pack, into[0], between[1]);
  const pid_t unpacker = StartOn(Tool::kUnpack, unpack, between[0], out_of[1]);
  ASSERT_GT(packer, 0);
  ASSERT_GT(unpacker, 0);
  // Each of these ends now belongs to a tool. A copy of between[1] left open would keep the
  // unpacker waiting for more after the packer has ended, and one of out_of[1] would do the same
  // to the reading loop below.
  for (const int end : {into[0], between[0], between[1], out_of[1]}) {
    close(end);
  }
  std::thread feeder([&] {
    std::vector<char> chunk(std::size_t{1} << 16U);
    for (std::uint64_t at = 0; at < kLength;) {
      // 300 MiB is exactly 4800 pieces of 64 KiB, so the shorter last piece arises only if kLength
      // changes.
      const std::size_t length = std::min<std::uint64_t>(chunk.size(), kLength - at);
      // The content depends on the offset in the stream, so both ends can work piece by piece and
      // the test never holds the 300 MiB.
      FillStreamPiece({chunk.data(), length}, at);
      if (write(into[1], chunk.data(), length) != static_cast<ssize_t>(length)) {
        break;
      }
      at += length;
    }
    // The packer's end of file; without it neither tool would finish.
    close(into[1]);
  });
  std::uint64_t received = 0;
  // kLength stands for no difference found, as no valid offset reaches it.
  std::uint64_t first_difference = kLength;
  std::vector<char> chunk(std::size_t{1} << 16U);
  for (ssize_t count = 0; (count = read(out_of[0], chunk.data(), chunk.size())) > 0;) {
    const std::size_t same =
        StreamPieceDifference({chunk.data(), static_cast<std::size_t>(count)}, received);
    // Keeps the first difference only. If 65536 bytes have been received and the next piece
    // differs at its byte 10, the result is 65546.
    if (first_difference == kLength && same < static_cast<std::size_t>(count)) {
      first_difference = received + same;
    }
    received += static_cast<std::uint64_t>(count);
  }
  feeder.join();
  close(out_of[0]);
  for (const pid_t tool : {packer, unpacker}) {
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so each tool is held to the limit separately.
    // Linux gives ru_maxrss in KiB, so 10 * 1024 is 10 MiB.
    ASSERT_EQ(wait4(tool, &status, 0, &usage), tool);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    if (!kSanitized) {
      EXPECT_LE(usage.ru_maxrss, 10 * 1024) << "peak RSS in KiB";
    }
  }
  // Both checks are needed: a stream cut short has no differing byte, and one of the right length
  // may still have wrong content.
  EXPECT_EQ(received, kLength);
  EXPECT_EQ(first_difference, kLength) << "the first byte that differs";
}

INSTANTIATE_TEST_SUITE_P(Modes, LongPipeline, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& case_info) {
                           return case_info.param ? "Password" : "KeyBlob";
                         });

}  // namespace
