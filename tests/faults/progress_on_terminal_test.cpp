// The progress line on a pseudo-terminal, the tools stopped past the quiet second and the output
// played on a model screen: it must hold the tools' own lines, and redirected output their bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fault_fixture.h"
#include "key_pairs.h"
#include "process_runner.h"
#include "vaultkey_output.h"

namespace {

using std::chrono::steady_clock;

constexpr std::size_t kLargeSource = std::size_t{8} << 20U;
constexpr std::size_t kSmallSource = 2500;
constexpr const char* kPassword = "abc";
constexpr const char* kSourceName = "source.bin";
constexpr const char* kProtectedName = "protected.bin";  // vaultunpack's source
constexpr const char* kDestinationName = "terminal.bin";
constexpr std::uint32_t kBlobLength = 396;
constexpr timespec kStopTime = {1, 300000000};  // longer than the quiet first second
constexpr auto kTimeLimit = std::chrono::seconds(60);

// Which standard streams are on the terminal; the others go to a file.
enum class Streams { kBoth, kOutputRedirected, kErrorRedirected, kNeither, kBackgroundJob };

struct TerminalOptions {
  std::vector<std::string> environment;
  Streams streams = Streams::kBoth;
  unsigned short columns = 80;
  rlim_t file_size_limit = RLIM_INFINITY;
  // Descriptors to give the tool as its standard input and output in place
  // of the terminal (the ends of pipes), or -1.
  int standard_input = -1;
  int standard_output = -1;
};

struct TerminalRun {
  std::string shown;       // every byte the terminal received
  std::string redirected;  // what the redirected streams received
  int exit_status = -1;
  int signal = 0;
  int stops = 0;
};

// Status of a background job that never stopped itself.
constexpr int kJobDidNotStop = 124;

// In a process group of its own, not the foreground, continued after each stop.
[[noreturn]] void RunAsBackgroundJob(std::vector<char*>& argv, std::vector<char*>& environment) {
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    execve(argv[0], argv.data(), environment.data());
    _exit(127);
  }
  int status = 0;
  int stops = 0;
  while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
    ++stops;
    nanosleep(&kStopTime, nullptr);
    kill(job, SIGCONT);
  }
  if (!WIFEXITED(status)) {
    _exit(128 + WTERMSIG(status));
  }
  _exit(stops == 0 && WEXITSTATUS(status) == 0 ? kJobDidNotStop : WEXITSTATUS(status));
}

// In the child, on the terminal that forkpty made its controlling one.
[[noreturn]] void StartOnTerminal(const TerminalOptions& options, const std::string& directory,
                                  std::vector<char*>& argv, std::vector<char*>& environment) {
  // As a shell starts a job: the signals at their defaults, none blocked.
  for (const int signal_number : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) {
    std::signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (chdir(directory.c_str()) != 0) {
    _exit(125);
  }
  const int file = open("redirected.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) {
    _exit(125);
  }
  if (options.streams == Streams::kOutputRedirected || options.streams == Streams::kNeither) {
    dup2(file, STDOUT_FILENO);
  }
  if (options.streams == Streams::kErrorRedirected || options.streams == Streams::kNeither) {
    dup2(file, STDERR_FILENO);
  }
  if (options.standard_input >= 0) {
    dup2(options.standard_input, STDIN_FILENO);
  }
  if (options.standard_output >= 0) {
    dup2(options.standard_output, STDOUT_FILENO);
  }
  const rlimit limit = {options.file_size_limit, options.file_size_limit};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    _exit(125);
  }
  if (options.streams == Streams::kBackgroundJob) {
    RunAsBackgroundJob(argv, environment);
  }
  execve(argv[0], argv.data(), environment.data());
  _exit(127);
}

// Reads what the terminal has for us; false once it has nothing more.
bool ReadTerminal(int terminal, std::string& shown, int wait_milliseconds) {
  pollfd wait = {terminal, POLLIN, 0};
  if (poll(&wait, 1, wait_milliseconds) <= 0) {
    return false;
  }
  std::array<char, 4096> chunk{};
  const ssize_t count = read(terminal, chunk.data(), chunk.size());
  if (count <= 0) {
    return false;
  }
  shown.append(chunk.data(), static_cast<std::size_t>(count));
  return true;
}

// Continued kStopTime after each stop.
TerminalRun RunOnTerminal(Tool tool, const std::vector<std::string>& arguments,
                          const std::string& directory, const TerminalOptions& options) {
  std::vector<std::string> argv_text = ToolCommand(tool, arguments);
  std::vector<std::string> environment_text = options.environment;
  std::vector<char*> argv = CStrings(argv_text);
  std::vector<char*> environment = CStrings(environment_text);
  winsize size = {24, options.columns, 0, 0};
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    StartOnTerminal(options, directory, argv, environment);
  }
  TerminalRun run;
  if (child < 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return run;
  }
  const auto deadline = steady_clock::now() + kTimeLimit;
  int status = 0;
  for (;;) {
    if (terminal >= 0) {
      ReadTerminal(terminal, run.shown, 10);
    }
    const pid_t waited = waitpid(child, &status, WNOHANG | WUNTRACED);
    if (waited == child && WIFSTOPPED(status)) {
      ++run.stops;
      nanosleep(&kStopTime, nullptr);
      kill(child, SIGCONT);
      continue;
    }
    if (waited == child || (waited < 0 && errno != EINTR)) {
      break;
    }
    if (steady_clock::now() > deadline) {
      ADD_FAILURE() << "the tool did not end in time";
      kill(child, SIGKILL);
    }
  }
  if (terminal >= 0) {
    while (ReadTerminal(terminal, run.shown, 100)) {
    }
    close(terminal);
  }
  if (WIFEXITED(status)) {
    run.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  run.redirected = FileContents(directory + "/redirected.txt");
  return run;
}

// A screen that knows carriage return, line feed and erase to the end of
// the line; anything else that is not printable spoils it.
struct Screen {
  std::vector<std::string> rows{""};
  std::size_t row = 0;
  std::size_t column = 0;
  bool spoiled = false;

  explicit Screen(const std::string& bytes) {
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      const char byte = bytes[n];
      if (byte == '\r') {
        column = 0;
      } else if (byte == '\n') {
        if (++row == rows.size()) {
          rows.emplace_back();
        }
      } else if (bytes.compare(n, 3, "\x1b[K") == 0) {
        rows[row].resize(std::min(rows[row].size(), column));
        n += 2;
      } else if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f) {
        spoiled = true;
      } else {
        if (rows[row].size() <= column) {
          rows[row].resize(column + 1, ' ');
        }
        rows[row][column++] = byte;
      }
    }
  }
};

// Whether the screen holds exactly the lines; where blanks erased the line,
// a row may end in blanks beyond its own text.
testing::AssertionResult ScreenHolds(const std::string& shown, const std::string& lines) {
  const Screen screen(shown);
  if (screen.spoiled) {
    return testing::AssertionFailure() << "a control byte the screen does not know: " << shown;
  }
  std::vector<std::string> expected{""};
  for (const char byte : lines) {
    if (byte == '\n') {
      expected.emplace_back();
    } else {
      expected.back() += byte;
    }
  }
  if (screen.rows.size() != expected.size()) {
    return testing::AssertionFailure() << screen.rows.size() << " rows on the screen, "
                                       << expected.size() << " expected: " << shown;
  }
  for (std::size_t n = 0; n < expected.size(); ++n) {
    const std::string& row = screen.rows[n];
    if (!row.starts_with(expected[n]) ||
        row.find_first_not_of(' ', expected[n].size()) != std::string::npos) {
      return testing::AssertionFailure()
             << "row " << n << " is \"" << row << "\", expected \"" << expected[n] << "\"";
    }
  }
  return testing::AssertionSuccess();
}

// Reads what a progress line holds from its start, field by field; a
// field that is not there leaves the reader failed.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && rest_.empty(); }

  LineReader& Text(std::string_view text) {
    ok_ = ok_ && rest_.starts_with(text);
    if (ok_) {
      rest_.remove_prefix(text.size());
    }
    return *this;
  }
  // At least least and at most most decimal digits.
  LineReader& Digits(std::size_t least, std::size_t most) {
    std::size_t count = 0;
    while (count < rest_.size() && count < most &&
           std::isdigit(static_cast<unsigned char>(rest_[count])) != 0) {
      ++count;
    }
    ok_ = ok_ && count >= least;
    rest_.remove_prefix(ok_ ? count : 0);
    return *this;
  }
  // The percentage, right-aligned in four columns, and its two blanks.
  LineReader& Percentage() {
    while (ok_ && rest_.starts_with(' ') && leading_blanks_++ < 2) {
      rest_.remove_prefix(1);
    }
    return Digits(1, 3).Text("%  ");
  }
  // A size: whole bytes, or one decimal and a binary unit.
  LineReader& Size() {
    Digits(1, 4);
    if (ok_ && rest_.starts_with('.')) {
      Text(".").Digits(1, 1).Text(" ");
      for (const std::string_view unit : {"KiB", "MiB", "GiB"}) {
        if (rest_.starts_with(unit)) {
          return Text(unit);
        }
      }
      ok_ = false;
      return *this;
    }
    return Text(" B");
  }
  LineReader& TimeLeft() {
    if (ok_ && rest_.starts_with("--:--")) {
      return Text("--:--");
    }
    // m:ss, or h:mm:ss.
    Digits(1, 5).Text(":").Digits(2, 2);
    if (ok_ && rest_.starts_with(':')) {
      Text(":").Digits(2, 2);
    }
    return *this;
  }

 private:
  std::string_view rest_;
  bool ok_ = true;
  std::size_t leading_blanks_ = 0;
};

// Whether the text is a whole progress line over a body of total.
bool IsProgressLine(std::string_view text, std::string_view total) {
  LineReader reader(text);
  reader.Percentage().Size().Text(" of ").Text(total).Text("  ").Size().Text("/s  ");
  return reader.TimeLeft().Text(" left").AtEnd();
}

// Whether the text is a whole progress line of a stream: bytes done and the
// rate, no percentage and no time left.
bool IsStreamProgressLine(std::string_view text) {
  LineReader reader(text);
  return reader.Size().Text("  ").Size().Text("/s").AtEnd();
}

// What follows each carriage return up to an erase, when it starts as a progress line does.
std::vector<std::string> DrawnLines(const std::string& shown) {
  std::vector<std::string> drawn;
  std::size_t at = 0;
  while ((at = shown.find('\r', at)) != std::string::npos) {
    ++at;
    const std::size_t end = shown.find_first_of("\r\n\x1b", at);
    std::string text = shown.substr(at, end == std::string::npos ? end : end - at);
    text.erase(text.find_last_not_of(' ') + 1);
    if (LineReader(text).Percentage().ok() || LineReader(text).Size().Text("  ").ok()) {
      drawn.push_back(text);
    }
  }
  return drawn;
}

// A terminal turns each line feed into a carriage return and a line feed.
std::string AsTerminalShowsIt(const std::string& lines) {
  std::string shown;
  for (const char byte : lines) {
    if (byte == '\n') {
      shown += '\r';
    }
    shown += byte;
  }
  return shown;
}

// The tools' own lines for a successful run into the destination; a
// key-blob run retrieves the pair that the test made first.
std::string ToolLines(Tool tool, bool password_mode) {
  if (tool == Tool::kUnpack) {
    return UnpackRun(kProtectedName, kDestinationName);
  }
  return password_mode ? PackPasswordRun(kSourceName, kDestinationName)
                       : PackKeyBlobRun(kSourceName, kDestinationName, true, kBlobLength);
}

const std::map<std::string, std::string> kStopInTheLoop = {
    {"VAULTPACK_FAULT", "write"},
    {"VAULTPACK_FAULT_PATH", kDestinationName},
    {"VAULTPACK_FAULT_AT", "3"},
    {"VAULTPACK_FAULT_ACTION", "stop"},
};

class ProgressOnTerminal : public ScratchTest {
 protected:
  // Writes the source and, for vaultunpack, protects it first; the test
  // pair is planted in any case, so that key-blob runs retrieve it.
  void Prepare(Tool tool, bool password_mode, std::size_t length) {
    scratch_.Write(kSourceName, PatternBytes(length));
    PlantTestPair(home_);
    if (tool == Tool::kUnpack) {
      ASSERT_EQ(
          Run(Tool::kPack, ModeArguments(kSourceName, kProtectedName, password_mode)).exit_status,
          0);
    }
  }

  static std::vector<std::string> ModeArguments(const std::string& source,
                                                const std::string& destination,
                                                bool password_mode) {
    std::vector<std::string> arguments = {source, destination};
    if (password_mode) {
      arguments.emplace_back(kPassword);
    }
    return arguments;
  }

  static std::string SourceOf(Tool tool) {
    return tool == Tool::kPack ? kSourceName : kProtectedName;
  }

  // The environment of a run that stops in the loop, with the additions.
  std::vector<std::string> Environment(const std::vector<std::string>& additions) const {
    std::vector<std::string> environment = FaultEnvironment(home_, kStopInTheLoop);
    environment.insert(environment.end(), additions.begin(), additions.end());
    return environment;
  }

  // The destination is what a run with redirected streams writes.
  void ExpectDestinationWhole(Tool tool, bool password_mode) {
    const std::string reference = std::string("reference.bin");
    ASSERT_EQ(Run(tool, ModeArguments(SourceOf(tool), reference, password_mode)).exit_status, 0);
    const std::string written = scratch_.Read(kDestinationName);
    if (tool == Tool::kUnpack) {
      EXPECT_TRUE(written == scratch_.Read(kSourceName)) << "the source did not come back";
    } else if (password_mode) {
      EXPECT_TRUE(written == scratch_.Read(reference)) << "the body differs";
    } else {
      EXPECT_EQ(written.size(), scratch_.Read(reference).size());
    }
  }
};

struct ProgressCase {
  const char* label;
  Tool tool;
  bool password_mode;
  std::size_t source_length;
  Streams streams;
  std::vector<std::string> environment;  // added to the run's
  bool line_shown;
  bool erase_sequence;            // the line is erased with the sequence, not blanks
  const char* total = "8.0 MiB";  // of the body, as the line shows it
};

class ProgressCases : public ProgressOnTerminal,
                      public testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressCases, ScreenHoldsOwnLines) {
  const ProgressCase& test = GetParam();
  Prepare(test.tool, test.password_mode, test.source_length);
  TerminalOptions options;
  options.environment = Environment(test.environment);
  options.streams = test.streams;
  const TerminalRun run = RunOnTerminal(
      test.tool, ModeArguments(SourceOf(test.tool), kDestinationName, test.password_mode),
      scratch_.path(), options);
  ASSERT_EQ(run.exit_status, 0) << run.shown << run.redirected;
  // A background job is stopped and continued by its parent on the terminal.
  ASSERT_EQ(run.stops, test.streams == Streams::kBackgroundJob ? 0 : 1)
      << "the run did not stop in the loop";
  const std::string lines = ToolLines(test.tool, test.password_mode);

  const std::vector<std::string> drawn = DrawnLines(run.shown);
  if (test.line_shown) {
    ASSERT_FALSE(drawn.empty()) << run.shown;
    EXPECT_TRUE(ScreenHolds(run.shown, lines));
    for (const std::string& line : drawn) {
      EXPECT_TRUE(IsProgressLine(line, test.total)) << line;
    }
    EXPECT_EQ(run.shown.find('\x1b') != std::string::npos, test.erase_sequence) << run.shown;
    EXPECT_EQ(run.redirected, "");
  } else {
    EXPECT_TRUE(drawn.empty()) << run.shown;
    // Not one byte differs from a run without the line.
    switch (test.streams) {
      case Streams::kBoth:
      case Streams::kBackgroundJob:
        EXPECT_EQ(run.shown, AsTerminalShowsIt(lines));
        EXPECT_EQ(run.redirected, "");
        break;
      case Streams::kOutputRedirected:
      case Streams::kNeither:
        EXPECT_EQ(run.shown, "");
        EXPECT_EQ(run.redirected, lines);
        break;
      case Streams::kErrorRedirected:
        EXPECT_EQ(run.shown, AsTerminalShowsIt(lines));
        EXPECT_EQ(run.redirected, "");
        break;
    }
  }
  ExpectDestinationWhole(test.tool, test.password_mode);
}

const std::vector<std::string> kTerminal = {"TERM=xterm"};

// One case for each way the line is drawn or left out.
INSTANTIATE_TEST_SUITE_P(
    Runs, ProgressCases,
    testing::Values(
        ProgressCase{"PackPassword", Tool::kPack, true, kLargeSource, Streams::kBoth, kTerminal,
                     true, true},
        // The total is the body alone: with its 400 bytes of header the
        // source would show as 1.0 MiB.
        ProgressCase{"UnpackKeyBlobTotalIsTheBody", Tool::kUnpack, false, 1048500, Streams::kBoth,
                     kTerminal, true, true, "1023.9 KiB"},
        ProgressCase{"DumbTerminal",
                     Tool::kPack,
                     true,
                     kLargeSource,
                     Streams::kBoth,
                     {"TERM=dumb"},
                     true,
                     false},
        ProgressCase{
            "NoTerminalType", Tool::kPack, true, kLargeSource, Streams::kBoth, {}, true, false},
        ProgressCase{"OnWhenEmpty",
                     Tool::kUnpack,
                     true,
                     kLargeSource,
                     Streams::kBoth,
                     {"TERM=xterm", "VAULTPACK_PROGRESS="},
                     true,
                     true},
        ProgressCase{"TurnedOff",
                     Tool::kPack,
                     true,
                     kLargeSource,
                     Streams::kBoth,
                     {"TERM=xterm", "VAULTPACK_PROGRESS=0"},
                     false,
                     false},
        ProgressCase{"SmallSource", Tool::kPack, true, kSmallSource, Streams::kBoth, kTerminal,
                     false, false},
        ProgressCase{"OutputRedirected", Tool::kPack, true, kLargeSource,
                     Streams::kOutputRedirected, kTerminal, false, false},
        ProgressCase{"ErrorRedirected", Tool::kPack, false, kLargeSource, Streams::kErrorRedirected,
                     kTerminal, false, false},
        ProgressCase{"BothRedirected", Tool::kUnpack, true, kLargeSource, Streams::kNeither,
                     kTerminal, false, false},
        ProgressCase{"BackgroundJob", Tool::kPack, true, kLargeSource, Streams::kBackgroundJob,
                     kTerminal, false, false}),
    [](const testing::TestParamInfo<ProgressCase>& case_info) {
      return std::string(case_info.param.label);
    });

// A stream shows bytes and rate; with /dev/stdout as the destination the pipe holds the body alone.
TEST_F(ProgressOnTerminal, StreamShowsBytesAndRate) {
  for (const bool into_pipe : {false, true}) {
    std::filesystem::remove(scratch_.PathOf(kDestinationName));
    const Tool tool = into_pipe ? Tool::kUnpack : Tool::kPack;
    const bool password_mode = !into_pipe;
    Prepare(tool, password_mode, kLargeSource);
    const std::string source = scratch_.Read(SourceOf(tool));
    std::array<int, 2> input{};
    std::array<int, 2> output{};
    ASSERT_EQ(pipe2(input.data(), O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(output.data(), O_CLOEXEC), 0);
    std::thread writer([&] {
      constexpr std::size_t kFirst = std::size_t{1} << 20U;
      for (std::size_t at = 0; at < source.size();) {
        if (at == kFirst) {
          nanosleep(&kStopTime, nullptr);
        }
        const std::size_t end = at < kFirst ? kFirst : source.size();
        const ssize_t count = write(input[1], source.data() + at, end - at);
        if (count <= 0) {
          break;
        }
        at += static_cast<std::size_t>(count);
      }
      close(input[1]);
    });
    std::string piped;
    std::thread reader([&] {
      std::array<char, 65536> chunk{};
      for (ssize_t count = 0; (count = read(output[0], chunk.data(), chunk.size())) > 0;) {
        piped.append(chunk.data(), static_cast<std::size_t>(count));
      }
    });
    TerminalOptions options;
    options.environment = FaultEnvironment(home_, {});
    options.environment.insert(options.environment.end(), kTerminal.begin(), kTerminal.end());
    options.standard_input = input[0];
    options.standard_output = into_pipe ? output[1] : -1;
    const std::string destination = into_pipe ? "/dev/stdout" : kDestinationName;
    const TerminalRun run = RunOnTerminal(
        tool, ModeArguments("/dev/stdin", destination, password_mode), scratch_.path(), options);
    close(input[0]);
    close(output[1]);
    writer.join();
    reader.join();
    close(output[0]);
    ASSERT_EQ(run.exit_status, 0) << run.shown;
    const std::vector<std::string> drawn = DrawnLines(run.shown);
    ASSERT_FALSE(drawn.empty()) << run.shown;
    for (const std::string& line : drawn) {
      EXPECT_TRUE(IsStreamProgressLine(line)) << line;
    }
    const std::string lines = tool == Tool::kUnpack ? UnpackRun("/dev/stdin", destination)
                                                    : PackPasswordRun("/dev/stdin", destination);
    EXPECT_TRUE(ScreenHolds(run.shown, lines));
    const std::string written = into_pipe ? piped : scratch_.Read(kDestinationName);
    if (tool == Tool::kUnpack) {
      EXPECT_TRUE(written == scratch_.Read(kSourceName)) << "the source did not come back";
    } else {
      EXPECT_EQ(piped, "");
      ASSERT_EQ(Run(tool, ModeArguments(kSourceName, "reference.bin", true)).exit_status, 0);
      EXPECT_TRUE(written == scratch_.Read("reference.bin")) << "the body differs";
      std::filesystem::remove(scratch_.PathOf("reference.bin"));
    }
  }
}

// On a narrow terminal the line is cut one column short, so it never wraps.
// vaultkey import's check, held past a second: said on a terminal and erased, silent when
// redirected.
TEST_F(ProgressOnTerminal, ALongCheckOfAPairIsSaidAndErased) {
  const std::string& pair = RsaPemOfBits(2048);
  scratch_.Write("in.pem", pair);
  const std::string imported = ImportedLine(FingerprintOf(pair));
  for (const Streams streams : {Streams::kBoth, Streams::kNeither}) {
    std::filesystem::remove_all(scratch_.PathOf("home"));
    scratch_.MakeDirectory("home", 0700);
    TerminalOptions options;
    options.streams = streams;
    options.environment = FaultEnvironment(
        home_, {{"VAULTPACK_FAULT", "EVP_PKEY_decrypt"}, {"VAULTPACK_FAULT_ACTION", "stop"}});
    const TerminalRun run =
        RunOnTerminal(Tool::kKey, {"import", "in.pem"}, scratch_.path(), options);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.stops, 1);
    if (streams == Streams::kBoth) {
      EXPECT_NE(run.shown.find("Checking the key-exchange pair..."), std::string::npos)
          << run.shown;
      EXPECT_TRUE(ScreenHolds(run.shown, imported));
    } else {
      EXPECT_EQ(run.shown, "");
      EXPECT_EQ(run.redirected, imported);
    }
  }
}

TEST_F(ProgressOnTerminal, LineIsCutToANarrowTerminal) {
  Prepare(Tool::kPack, true, kLargeSource);
  TerminalOptions options;
  options.environment = Environment(kTerminal);
  options.columns = 24;
  const TerminalRun run = RunOnTerminal(
      Tool::kPack, ModeArguments(kSourceName, kDestinationName, true), scratch_.path(), options);
  ASSERT_EQ(run.exit_status, 0) << run.shown;
  const std::vector<std::string> drawn = DrawnLines(run.shown);
  ASSERT_FALSE(drawn.empty()) << run.shown;
  for (const std::string& line : drawn) {
    // Blanks at the cut end are not counted.
    EXPECT_LE(line.size(), 23U) << line;
    EXPECT_GE(line.size(), 21U) << line;
  }
  EXPECT_TRUE(ScreenHolds(run.shown, ToolLines(Tool::kPack, true)));
}

// A failure in the loop after the line was shown: the report starts on a
// clean row, and the screen holds the tool's lines and then the reports.
TEST_F(ProgressOnTerminal, FailureReportFollowsTheErasedLine) {
  Prepare(Tool::kPack, true, kLargeSource);
  TerminalOptions options;
  options.environment = Environment(kTerminal);
  options.file_size_limit = rlim_t{4} << 20U;
  const TerminalRun run = RunOnTerminal(
      Tool::kPack, ModeArguments(kSourceName, kDestinationName, true), scratch_.path(), options);
  ASSERT_EQ(run.exit_status, 3) << run.shown;
  ASSERT_FALSE(DrawnLines(run.shown).empty()) << run.shown;
  std::string lines = ToolLines(Tool::kPack, true);
  lines.erase(lines.find("Encryption of the file"));
  EXPECT_TRUE(
      ScreenHolds(run.shown, lines + FailureReports(Tool::kPack, WriteFailure(Tool::kPack), 0xdf)));
}

}  // namespace
