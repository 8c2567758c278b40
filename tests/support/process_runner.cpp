#include "process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace {

void Check(bool succeeded, const char* what) {
  if (!succeeded) {
    throw std::runtime_error(std::string(what) + " failed");
  }
}

// Feeds the child's standard input and drains its two output pipes together,
// so that neither side blocks.
void Exchange(int input, int output, int error, const std::string& feed, ProcessResult& result) {
  std::size_t fed = 0;
  if (input >= 0 && feed.empty()) {
    close(input);
    input = -1;
  }
  while (output >= 0 || error >= 0) {
    std::array<pollfd, 3> waits = {{{output, POLLIN, 0}, {error, POLLIN, 0}, {input, POLLOUT, 0}}};
    if (poll(waits.data(), waits.size(), -1) < 0) {
      Check(errno == EINTR, "poll");
      continue;
    }
    std::array<char, 65536> chunk{};
    for (int n = 0; n < 2; ++n) {
      int& descriptor = n == 0 ? output : error;
      std::string& sink = n == 0 ? result.standard_output : result.standard_error;
      if (descriptor >= 0 && (waits[n].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t count = read(descriptor, chunk.data(), chunk.size());
        if (count <= 0) {
          close(descriptor);
          descriptor = -1;
        } else {
          sink.append(chunk.data(), static_cast<std::size_t>(count));
        }
      }
    }
    if (input >= 0 && (waits[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t count = write(input, feed.data() + fed, feed.size() - fed);
      if (count > 0) {
        fed += static_cast<std::size_t>(count);
      }
      if (count < 0 || fed == feed.size()) {
        close(input);
        input = -1;
      }
    }
  }
  if (input >= 0) {
    close(input);
  }
}

}  // namespace

std::vector<char*> CStrings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  std::signal(SIGPIPE, SIG_IGN);
  std::array<int, 2> in_pipe{-1, -1};
  std::array<int, 2> out_pipe{};
  std::array<int, 2> err_pipe{};
  if (options.standard_input.has_value()) {
    Check(pipe2(in_pipe.data(), O_CLOEXEC) == 0, "pipe");
  }
  Check(pipe2(out_pipe.data(), O_CLOEXEC) == 0, "pipe");
  Check(pipe2(err_pipe.data(), O_CLOEXEC) == 0, "pipe");

  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = options.environment;
  std::vector<char*> argument_pointers = CStrings(arguments);
  std::vector<char*> environment_pointers = CStrings(environment);
  const bool drop = options.as_unprivileged_user && geteuid() == 0;

  const pid_t child = fork();
  Check(child >= 0, "fork");
  if (child == 0) {
    const int input = options.standard_input.has_value() ? in_pipe[0] : open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
      _exit(125);
    }
    if (drop && (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
                 setuid(kUnprivilegedId) != 0)) {
      _exit(126);
    }
    execvpe(argument_pointers[0], argument_pointers.data(), environment_pointers.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (in_pipe[0] >= 0) {
    close(in_pipe[0]);
  }
  ProcessResult result;
  Exchange(in_pipe[1], out_pipe[0], err_pipe[0], options.standard_input.value_or(""), result);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    Check(errno == EINTR, "waitpid");
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}
