// The password channel on a terminal: prompts, no echo, and the echo back however the tool ends.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "tool_harness.h"

namespace {

using std::chrono::steady_clock;

constexpr const char* kPassword = "typed secret";

class PasswordOnATerminal : public ToolTest {
 protected:
  void SetUp() override {
    SKIP_FOR_FOREIGN_BUILD();
    scratch_.Write("plain.bin", PatternBytes(2500, 5));
    ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "argument.bin", kPassword}).exit_status, 0);
  }

  // Starts the tool on a new pseudo-terminal, with VAULTPACK_PASSWORD_FD=0
  // or without the variable.
  pid_t Start(Tool tool, const std::vector<std::string>& arguments, bool variable = true) {
    std::vector<std::string> argv = {BuiltProgram(tool)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = ToolEnvironment(home_);
    if (variable) {
      environment.emplace_back("VAULTPACK_PASSWORD_FD=0");
    }
    std::vector<char*> argv_pointers = CStrings(argv);
    std::vector<char*> environment_pointers = CStrings(environment);
    const pid_t child = forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (child == 0) {
      for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal_number, SIG_DFL);
      }
      if (chdir(scratch_.path().c_str()) != 0) {
        _exit(125);
      }
      execve(argv_pointers[0], argv_pointers.data(), environment_pointers.data());
      _exit(127);
    }
    return child;
  }

  // A job of its own in the foreground of a new pseudo-terminal, its group not orphaned so that
  // Ctrl-Z stops it, as a shell with job control starts one.
  pid_t StartAsJob(Tool tool, const std::vector<std::string>& arguments, pid_t& job) {
    std::vector<std::string> argv = {BuiltProgram(tool)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = ToolEnvironment(home_);
    environment.emplace_back("VAULTPACK_PASSWORD_FD=0");
    std::vector<char*> argv_pointers = CStrings(argv);
    std::vector<char*> environment_pointers = CStrings(environment);
    int told[2] = {-1, -1};
    EXPECT_EQ(pipe(told), 0);
    const pid_t leader = forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (leader == 0) {
      close(told[0]);
      const pid_t tool_process = fork();
      if (tool_process == 0) {
        // In the foreground as a group of its own: SIGTTOU, which taking
        // the terminal from the background would raise, is held back.
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGTTOU);
        sigprocmask(SIG_BLOCK, &held, nullptr);
        if (setpgid(0, 0) != 0 || tcsetpgrp(STDIN_FILENO, getpid()) != 0 ||
            chdir(scratch_.path().c_str()) != 0) {
          _exit(125);
        }
        sigprocmask(SIG_UNBLOCK, &held, nullptr);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) {
          std::signal(signal_number, SIG_DFL);
        }
        execve(argv_pointers[0], argv_pointers.data(), environment_pointers.data());
        _exit(127);
      }
      const ssize_t ignored = write(told[1], &tool_process, sizeof tool_process);
      (void)ignored;
      int status = 0;
      waitpid(tool_process, &status, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    }
    close(told[1]);
    job = -1;
    EXPECT_EQ(read(told[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
    close(told[0]);
    return leader;
  }

  // Whether the process is stopped, as /proc tells its state.
  static bool Stopped(pid_t process) {
    const std::string text = FileContents("/proc/" + std::to_string(process) + "/stat");
    const std::size_t after_name = text.rfind(") ");
    return after_name != std::string::npos && after_name + 2 < text.size() &&
           text[after_name + 2] == 'T';
  }

  // Waits until the condition holds or the time is up, reading what the
  // terminal shows meanwhile.
  template <typename Condition>
  bool Eventually(Condition condition) {
    const auto deadline = steady_clock::now() + std::chrono::seconds(20);
    while (!condition() && steady_clock::now() < deadline) {
      ShownUntil("\x01never", std::chrono::milliseconds(10));
    }
    return condition();
  }

  // What the terminal shows until the text is there or the time is up.
  std::string ShownUntil(std::string_view wanted,
                         steady_clock::duration patience = std::chrono::seconds(20)) {
    const auto deadline = steady_clock::now() + patience;
    while (shown_.find(wanted) == std::string::npos && steady_clock::now() < deadline) {
      pollfd wait{terminal_, POLLIN, 0};
      if (poll(&wait, 1, 50) > 0) {
        char chunk[256];
        const ssize_t count = read(terminal_, chunk, sizeof chunk);
        if (count <= 0) {
          break;
        }
        shown_.append(chunk, static_cast<std::size_t>(count));
      }
    }
    return shown_;
  }

  void Type(std::string_view keys) const {
    ASSERT_EQ(write(terminal_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  bool Echoes() const {
    termios settings{};
    return tcgetattr(terminal_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }

  // Answers the one prompt with the password; the exit status, after
  // checking that the password never showed and nothing asked again.
  int AnsweredOnce(pid_t child, std::string_view prompt) {
    ShownUntil(prompt);
    Type(std::string(kPassword) + "\r");
    const int status = Finish(child);
    EXPECT_EQ(shown_.find("again"), std::string::npos) << shown_;
    EXPECT_EQ(shown_.find(kPassword), std::string::npos) << shown_;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits for the tool's end, then reads what it wrote before it: on a busy
  // machine it may end before the first look.
  int Finish(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      ShownUntil("\x01never");
    }
    ShownUntil("\x01never");
    return status;
  }

  void TearDown() override {
    if (terminal_ >= 0) {
      close(terminal_);
    }
  }

  int terminal_ = -1;
  std::string shown_;
};

TEST_F(PasswordOnATerminal, VaultpackAsksTwiceWithoutEcho) {
  const pid_t child = Start(Tool::kPack, {"plain.bin", "typed.bin"});
  ASSERT_NE(ShownUntil("Password: ").find("Password: "), std::string::npos) << shown_;
  EXPECT_FALSE(Echoes());
  Type(std::string(kPassword) + "\r");
  ASSERT_NE(ShownUntil("Password again: ").find("Password again: "), std::string::npos) << shown_;
  Type(std::string(kPassword) + "\r");
  const int status = Finish(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown_;
  EXPECT_EQ(shown_.find(kPassword), std::string::npos) << "the password was echoed: " << shown_;
  EXPECT_TRUE(Echoes());
  EXPECT_EQ(scratch_.Read("typed.bin"), scratch_.Read("argument.bin"));
}

TEST_F(PasswordOnATerminal, TwoAnswersThatDiffer) {
  const pid_t child = Start(Tool::kPack, {"plain.bin", "typed.bin"});
  ShownUntil("Password: ");
  Type(std::string(kPassword) + "\r");
  ShownUntil("Password again: ");
  Type("typed secreT\r");
  const int status = Finish(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(shown_.find("The two passwords typed differ; nothing has been opened."),
            std::string::npos)
      << shown_;
  EXPECT_TRUE(Echoes());
  EXPECT_FALSE(scratch_.Exists("typed.bin"));
}

TEST_F(PasswordOnATerminal, VaultunpackAsksOnce) {
  const pid_t child = Start(Tool::kUnpack, {"argument.bin", "restored.bin"});
  EXPECT_EQ(AnsweredOnce(child, "Password: "), 0) << shown_;
  EXPECT_EQ(scratch_.Read("restored.bin"), scratch_.Read("plain.bin"));
}

// A backup's passphrase is asked twice to write, once to read, and never shows.
TEST_F(PasswordOnATerminal, VaultkeyBackupPrompts) {
  PlantTestPair();
  const std::string pair = Run(Tool::kKey, {"show"}).standard_output;
  const auto typed_export = [&](const char* file, std::string_view again) {
    shown_.clear();
    const pid_t child = Start(Tool::kKey, {"export", "--encrypt", file}, false);
    ShownUntil("Passphrase: ");
    EXPECT_FALSE(Echoes());
    Type(std::string(kPassword) + "\r");
    ShownUntil("Passphrase again: ");
    Type(std::string(again) + "\r");
    const int status = Finish(child);
    EXPECT_EQ(shown_.find(kPassword), std::string::npos) << shown_;
    EXPECT_TRUE(Echoes());
    close(terminal_);
    terminal_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(typed_export("differing.pem", "typed secreT"), 2);
  EXPECT_NE(shown_.find("The two passphrases typed differ; nothing has been written."),
            std::string::npos)
      << shown_;
  EXPECT_FALSE(scratch_.Exists("differing.pem"));
  EXPECT_EQ(typed_export("backup.pem", kPassword), 0) << shown_;

  StartWithEmptyContainer();
  shown_.clear();
  const pid_t child = Start(Tool::kKey, {"import", "backup.pem"}, false);
  EXPECT_EQ(AnsweredOnce(child, "Passphrase: "), 0) << shown_;
  EXPECT_EQ(Run(Tool::kKey, {"show"}).standard_output, pair);
}

// A signal at the prompt whose default action ends the tool ends it as
// that signal does, and the terminal has its echo back.
TEST_F(PasswordOnATerminal, SignalGivesTheEchoBack) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGXCPU, SIGVTALRM, SIGPROF, SIGRTMIN + 1}) {
    shown_.clear();
    const pid_t child = Start(Tool::kPack, {"plain.bin", "typed.bin"});
    ShownUntil("Password: ");
    ASSERT_FALSE(Echoes());
    ASSERT_EQ(kill(child, signal_number), 0);
    const int status = Finish(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
    EXPECT_TRUE(Echoes()) << signal_number;
    close(terminal_);
    terminal_ = -1;
  }
  EXPECT_FALSE(scratch_.Exists("typed.bin"));
}

// Ctrl-Z at the prompt stops the tool with the echo back; once it goes on,
// the echo is off again and the password typed then protects the file.
TEST_F(PasswordOnATerminal, CtrlZGivesTheEchoBack) {
  pid_t job = -1;
  const pid_t leader = StartAsJob(Tool::kPack, {"plain.bin", "typed.bin"}, job);
  ASSERT_GT(job, 0);
  ShownUntil("Password: ");
  ASSERT_FALSE(Echoes());
  Type("\x1a");
  EXPECT_TRUE(Eventually([&] { return Stopped(job) && Echoes(); })) << shown_;
  ASSERT_EQ(kill(job, SIGCONT), 0);
  EXPECT_TRUE(Eventually([&] { return !Stopped(job) && !Echoes(); })) << shown_;
  Type(std::string(kPassword) + "\r");
  ShownUntil("again: ");
  Type(std::string(kPassword) + "\r");
  const int status = Finish(leader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown_;
  EXPECT_EQ(shown_.find(kPassword), std::string::npos) << shown_;
  EXPECT_EQ(scratch_.Read("typed.bin"), scratch_.Read("argument.bin"));
}

}  // namespace
