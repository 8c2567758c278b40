/*
 * Runs a program with its output, and its input if given, on pipes, and follows it in one loop
 * until it ends. RunProcess makes the pipes and forks; StartChild prepares the child and replaces
 * it with the program, while the parent alternates Exchange, which moves bytes, with waitpid,
 * which reports stops and the end. Output still in the pipes is drained after that. SIGPIPE stays
 * ignored in the calling process from the first run on.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/personality.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>

namespace {

void Check(bool succeeded, const char* what) {
  if (!succeeded) {
    throw std::runtime_error(std::string(what) + " failed");
  }
}

// The parent's ends of the child's three pipes; -1 once closed (the input
// from the start when the child reads /dev/null).
struct Pipes {
  int input = -1;
  int output = -1;
  int error = -1;
};

void Close(int& descriptor) {
  if (descriptor >= 0) {
    close(descriptor);
    descriptor = -1;
  }
}

// Runs in the child alone and leaves by _exit, so exit handlers and buffers copied from the parent
// are not run or flushed twice. The status names the step that failed: 125 the directory, 126 the
// change of user, 124 the fixed addresses, 127 starting the program.
[[noreturn]] void StartChild(const ProcessOptions& options, int input, int output, int error,
                             std::vector<char*>& argv, std::vector<char*>& environment) {
  dup2(input >= 0 ? input : open("/dev/null", O_RDONLY), STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  dup2(error, STDERR_FILENO);
  if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
    _exit(125);
  }
  // Groups and gid go first, since after setuid the process may no longer change them.
  if (options.as_unprivileged_user && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
       setuid(kUnprivilegedId) != 0)) {
    _exit(126);
  }
  if (options.fixed_addresses && personality(ADDR_NO_RANDOMIZE) == -1) {
    _exit(124);
  }
  execvpe(argv[0], argv.data(), environment.data());
  _exit(127);
}

// Feeds and drains together so neither side blocks; false once both output pipes are closed.
bool Exchange(Pipes& pipes, const std::string& feed, std::size_t& fed, ProcessResult& result,
              int wait_milliseconds) {
  // poll passes over negative descriptors, so closed pipes can stay in the list.
  std::array<pollfd, 3> waits = {
      {{pipes.output, POLLIN, 0}, {pipes.error, POLLIN, 0}, {pipes.input, POLLOUT, 0}}};
  if (poll(waits.data(), waits.size(), wait_milliseconds) < 0) {
    Check(errno == EINTR, "poll");
    return true;
  }
  std::array<char, 65536> chunk{};
  for (std::size_t n = 0; n < 2; ++n) {
    int& descriptor = n == 0 ? pipes.output : pipes.error;
    if (descriptor >= 0 && (waits[n].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t count = read(descriptor, chunk.data(), chunk.size());
      if (count <= 0) {
        Close(descriptor);
      } else {
        (n == 0 ? result.standard_output : result.standard_error)
            .append(chunk.data(), static_cast<std::size_t>(count));
      }
    }
  }
  if (pipes.input >= 0 && (waits[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
    const ssize_t count = write(pipes.input, feed.data() + fed, feed.size() - fed);
    if (count > 0) {
      fed += static_cast<std::size_t>(count);
    }
    // A failed write, as when the child has closed its input, ends the feeding but not the
    // reading.
    if (count < 0 || fed == feed.size()) {
      Close(pipes.input);
    }
  }
  if (pipes.output < 0 && pipes.error < 0) {
    Close(pipes.input);
    return false;
  }
  return true;
}

}  // namespace

// The pointers are borrowed, so the texts must outlive them unchanged.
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

  const pid_t child = fork();
  Check(child >= 0, "fork");
  if (child == 0) {
    StartChild(options, in_pipe[0], out_pipe[1], err_pipe[1], argument_pointers,
               environment_pointers);
  }
  // The parent must drop its copies of the writing ends, or the output pipes would never reach end
  // of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  Close(in_pipe[0]);

  ProcessResult result;
  const std::string feed = options.standard_input.value_or("");
  std::size_t fed = 0;
  Pipes pipes = {in_pipe[1], out_pipe[0], err_pipe[0]};
  // With nothing to feed, closing at once lets the child see end of file.
  if (feed.empty()) {
    Close(pipes.input);
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.time_limit_seconds);
  bool open_pipes = true;
  int status = 0;
  for (;;) {
    if (open_pipes) {
      open_pipes = Exchange(pipes, feed, fed, result, 20);
    } else {
      usleep(5000);
    }
    // WNOHANG returns at once, so the deadline below is still checked; WUNTRACED reports stops as
    // well as the end.
    const pid_t waited = waitpid(child, &status, WNOHANG | WUNTRACED);
    Check(waited >= 0 || errno == EINTR, "waitpid");
    if (waited == child && WIFSTOPPED(status)) {
      ++result.stops;
      // The child stays stopped until the callback returns, so its state holds still meanwhile.
      if (options.on_stop) {
        options.on_stop(child);
      }
      kill(child, SIGCONT);
      continue;
    }
    if (waited == child) {
      break;
    }
    // After the kill the loop goes on until waitpid reaps the child; the flag keeps the signal
    // from being sent twice.
    if (!result.timed_out && std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      kill(child, SIGKILL);
    }
  }
  Close(pipes.input);
  while (open_pipes) {
    open_pipes = Exchange(pipes, feed, fed, result, 100);
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}
