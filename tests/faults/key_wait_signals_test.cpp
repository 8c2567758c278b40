// The key wait on a terminal gives the settings back however it ends; a signal still ends the tool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fault_fixture.h"
#include "process_runner.h"

namespace {

using std::chrono::steady_clock;

// Starts the tool without arguments on a pseudo-terminal, waits until it has prompted and turned
// echo off, then ends the wait with a key or a signal and compares the terminal's settings with
// those from before. Terminal holds both ends: the master side plays the user and reads the
// output, and the other descriptor stays open throughout, so the settings can be read before the
// tool starts and after it has gone.
constexpr std::string_view kPrompt = "Press any key to exit.";
constexpr auto kPatience = std::chrono::seconds(20);

struct WaitCase {
  const char* name;
  int signal;  // 0: a key is pressed
  bool typed;  // the signal comes from Ctrl-C on the terminal
};

// A pseudo-terminal, with the test's own view of its settings.
class Terminal {
 public:
  Terminal() {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process
    // itself.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    name_ = ptsname(master_);
    view_ = open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  // The destructor closes both descriptors, so a copy would close them twice.
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() {
    close(view_);
    close(master_);
  }

  termios Settings() const {
    termios settings{};
    EXPECT_EQ(tcgetattr(view_, &settings), 0);
    return settings;
  }
  bool Echoes() const { return (Settings().c_lflag & ECHO) != 0; }

  // What the program has written so far, read without waiting long.
  void Drain(std::string& output) const {
    pollfd wait{master_, POLLIN, 0};
    // Each poll waits at most 10 ms, which also paces the loops that call this instead of
    // sleeping.
    while (poll(&wait, 1, 10) > 0 && (wait.revents & POLLIN) != 0) {
      std::array<char, 256> chunk{};
      const ssize_t count = read(master_, chunk.data(), chunk.size());
      if (count <= 0) {
        return;
      }
      output.append(chunk.data(), static_cast<std::size_t>(count));
    }
  }

  // Bytes written to the master pass through the terminal's input handling as typed keys do, so an
  // interrupt character can become a signal.
  void Type(std::string_view keys) const {
    EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  const std::string& name() const { return name_; }

 private:
  int master_ = -1;
  int view_ = -1;
  std::string name_;
};

// Starts vaultpack without arguments, in a session of its own whose
// controlling terminal is the pseudo-terminal.
pid_t StartOnTerminal(const Terminal& terminal) {
  std::vector<std::string> argv_text = {ToolBinary(Tool::kPack)};
  std::vector<std::string> environment_text = ToolEnvironment("/nonexistent");
  // The pointers refer to the strings above, which must stay alive until execve.
  std::vector<char*> argv = CStrings(argv_text);
  std::vector<char*> environment = CStrings(environment_text);
  const pid_t child = fork();
  if (child == 0) {
    // As a shell starts a job on its terminal: the signals at their
    // defaults, none blocked.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      // An ignored signal stays ignored across execve, and so does a blocked one stay blocked, so
      // neither may be inherited from the test runner.
      std::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Must come before the open: a session leader without a controlling terminal acquires the
    // first one it opens without O_NOCTTY. Ctrl-C reaches the tool only through that tie.
    setsid();
    const int terminal_descriptor = open(terminal.name().c_str(), O_RDWR);
    if (terminal_descriptor < 0) {
      // _exit skips the exit handlers and stream buffers copied from the test process. Neither 125
      // nor 127 can be taken for the status 1 expected after a key press.
      _exit(125);
    }
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      dup2(terminal_descriptor, stream);
    }
    execve(argv[0], argv.data(), environment.data());
    _exit(127);
  }
  return child;
}

class KeyWait : public testing::TestWithParam<WaitCase> {};

TEST_P(KeyWait, TerminalGetsItsSettingsBack) {
  const WaitCase& test = GetParam();
  Terminal terminal;
  const termios before = terminal.Settings();
  // Echo must be on at first, or its absence later would not show that the tool is waiting.
  ASSERT_NE(before.c_lflag & ECHO, 0U);
  const pid_t child = StartOnTerminal(terminal);
  ASSERT_GT(child, 0);

  // The prompt is out and the terminal is without echo: the tool waits.
  std::string output;
  // One deadline covers both loops, the wait for the prompt and the wait for the end.
  const auto deadline = steady_clock::now() + kPatience;
  while ((output.find(kPrompt) == std::string::npos || terminal.Echoes()) &&
         steady_clock::now() < deadline) {
    terminal.Drain(output);
  }
  ASSERT_NE(output.find(kPrompt), std::string::npos) << output;
  ASSERT_FALSE(terminal.Echoes()) << "the tool did not turn echo off";

  if (test.signal == 0) {
    terminal.Type("x");
  } else if (test.typed) {
    // Takes the interrupt character from the terminal's own settings; the terminal then sends
    // SIGINT, not this test.
    terminal.Type(std::string(1, static_cast<char>(before.c_cc[VINTR])));
  } else {
    ASSERT_EQ(kill(child, test.signal), 0);
  }

  int status = 0;
  pid_t waited = 0;
  // Polls with WNOHANG so that output is still drained while the tool ends; a result of 0 means it
  // is still running.
  while ((waited = waitpid(child, &status, WNOHANG)) == 0 && steady_clock::now() < deadline) {
    terminal.Drain(output);
  }
  if (waited == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the tool went on waiting";
  }
  if (test.signal == 0) {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
  } else {
    // The tool has to die of the signal itself; an ordinary exit, whatever its status, fails.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), test.signal);
  }
  const termios after = terminal.Settings();
  // Compares the local flags, echo among them, and the two values that govern reads without line
  // editing.
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

// SIGINT comes twice, once made by the terminal from a typed character and once sent straight to
// the process.
INSTANTIATE_TEST_SUITE_P(EveryEnd, KeyWait,
                         testing::Values(WaitCase{"KeyPressed", 0, false},
                                         WaitCase{"CtrlCTyped", SIGINT, true},
                                         WaitCase{"Interrupted", SIGINT, false},
                                         WaitCase{"Terminated", SIGTERM, false},
                                         WaitCase{"HungUp", SIGHUP, false}),
                         [](const testing::TestParamInfo<WaitCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
