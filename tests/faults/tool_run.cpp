/*
 * Forks and executes a command, collects its two output streams through pipes and records how it
 * ended. The parent's loop alternates between reading the pipes and asking waitpid for news, so a
 * child that fills a pipe is not left blocked and a stop is noticed while output still flows. At a
 * stop the caller's callback runs before the child is continued. Once the child is reaped, the
 * pipes are read to their end, and only then is the status decoded.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include "process_runner.h"

namespace {

void Require(bool succeeded, const char* what) {
  if (!succeeded) {
    throw std::runtime_error(std::string(what) + " failed");
  }
}

[[noreturn]] void StartChild(const ToolRunOptions& options, int output, int error,
                             std::vector<char*>& argv, std::vector<char*>& environment) {
  const int input = open("/dev/null", O_RDONLY);
  dup2(input, STDIN_FILENO);
  // dup2 leaves the copies without close-on-exec, so the tool keeps these while the pipe ends
  // themselves vanish at execve.
  dup2(output, STDOUT_FILENO);
  dup2(error, STDERR_FILENO);
  if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
    _exit(125);
  }
  // Groups and gid go first, because after setuid the process no longer has the right to change
  // them.
  if (options.as_unprivileged_user && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedUser) != 0 ||
       setuid(kUnprivilegedUser) != 0)) {
    _exit(126);
  }
  execve(argv[0], argv.data(), environment.data());
  _exit(127);
}

// Drains what the child has written so far; false once both pipes closed.
bool Drain(std::array<int, 2>& descriptors, ToolRunResult& result, int wait_milliseconds) {
  // poll skips a negative descriptor and gives it no events, so a pipe already closed and set to
  // -1 stays in its slot.
  std::array<pollfd, 2> waits = {{{descriptors[0], POLLIN, 0}, {descriptors[1], POLLIN, 0}}};
  if (poll(waits.data(), waits.size(), wait_milliseconds) < 0) {
    Require(errno == EINTR, "poll");
    return true;
  }
  std::array<char, 65536> chunk{};
  for (std::size_t n = 0; n < 2; ++n) {
    if (descriptors[n] >= 0 && (waits[n].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t count = read(descriptors[n], chunk.data(), chunk.size());
      if (count <= 0) {
        close(descriptors[n]);
        descriptors[n] = -1;
      } else {
        (n == 0 ? result.standard_output : result.standard_error)
            .append(chunk.data(), static_cast<std::size_t>(count));
      }
    }
  }
  return descriptors[0] >= 0 || descriptors[1] >= 0;
}

}  // namespace

ToolRunResult RunToolProcess(const std::vector<std::string>& argv, const ToolRunOptions& options) {
  std::signal(SIGPIPE, SIG_IGN);
  std::array<int, 2> out_pipe{};
  std::array<int, 2> err_pipe{};
  Require(pipe2(out_pipe.data(), O_CLOEXEC) == 0, "pipe");
  Require(pipe2(err_pipe.data(), O_CLOEXEC) == 0, "pipe");
  // Built before the fork, which leaves the child little more than system calls to make.
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = options.environment;
  std::vector<char*> argument_pointers = CStrings(arguments);
  std::vector<char*> environment_pointers = CStrings(environment);

  const pid_t child = fork();
  Require(child >= 0, "fork");
  if (child == 0) {
    StartChild(options, out_pipe[1], err_pipe[1], argument_pointers, environment_pointers);
  }
  // While the parent held a write end, read would never report the end of the stream and Drain
  // would never return false.
  close(out_pipe[1]);
  close(err_pipe[1]);

  ToolRunResult result;
  std::array<int, 2> descriptors = {out_pipe[0], err_pipe[0]};
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.time_limit_seconds);
  bool open_pipes = true;
  int status = 0;
  for (;;) {
    if (open_pipes) {
      open_pipes = Drain(descriptors, result, 20);
    } else {
      // With both pipes closed Drain no longer waits, and this pause keeps the loop from spinning.
      usleep(5000);
    }
    const pid_t waited = waitpid(child, &status, WNOHANG | WUNTRACED);
    Require(waited >= 0 || errno == EINTR, "waitpid");
    if (waited == child && WIFSTOPPED(status)) {
      ++result.stops;
      if (options.on_stop) {
        options.on_stop(child);
      }
      kill(child, SIGCONT);
      continue;
    }
    if (waited == child) {
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      // The loop goes on after the kill, until waitpid reaps the child and the signal can be
      // reported.
      kill(child, SIGKILL);
    }
  }
  // The pipes may still hold output after the child's death, and one Drain takes at most 65536
  // bytes from each.
  while (open_pipes) {
    open_pipes = Drain(descriptors, result, 100);
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}
