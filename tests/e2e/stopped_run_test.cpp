// Ctrl-C and SIGTERM on Linux keep their meaning: the shell sees the signal, no "&& rm" runs.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <thread>

#include "tool_harness.h"

namespace {

constexpr off_t kSourceLength = off_t{1} << 31U;  // sparse, long enough to be stopped

off_t SizeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

TEST_F(ToolTest, SignalsKeepTheirMeaning) {
  SKIP_FOR_FOREIGN_BUILD();
  scratch_.Write("in.bin", "");
  ASSERT_EQ(truncate(scratch_.PathOf("in.bin").c_str(), kSourceLength), 0);
  for (const int signal_number : {SIGINT, SIGTERM}) {
    const std::string destination = scratch_.PathOf("out-" + std::to_string(signal_number));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(signal_number, SIG_DFL);  // as a shell starts it
      const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
      dup2(nowhere, STDOUT_FILENO);
      execl(VAULTPACK_BINARY, VAULTPACK_BINARY, scratch_.PathOf("in.bin").c_str(),
            destination.c_str(), "pw", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Stopped once it has written part of the file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (SizeOf(destination) <= 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << "signal " << signal_number << ", wait status " << status;
    EXPECT_GT(SizeOf(destination), 0);
    EXPECT_LT(SizeOf(destination), kSourceLength);
  }
}

}  // namespace
