// Runs one of the tools in a child process, with a time limit, and lets the
// caller look at the process while it is stopped.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ToolRunOptions {
  std::vector<std::string> environment;  // NAME=value entries; the whole environment
  std::string working_directory;         // empty: the caller's
  bool as_unprivileged_user = false;     // uid and gid 65534, no groups
  int time_limit_seconds = 60;           // then the child is killed
  // Called each time the child stops itself (SIGSTOP); it is continued after.
  std::function<void(pid_t)> on_stop;
};

struct ToolRunResult {
  std::string standard_output;
  std::string standard_error;
  int exit_status = -1;  // -1 when the child did not exit normally
  int signal = 0;        // the signal that ended it, if any
  bool timed_out = false;
  int stops = 0;  // how many times it stopped itself
};

// Runs argv[0] with the arguments, standard input from /dev/null.
ToolRunResult RunToolProcess(const std::vector<std::string>& argv, const ToolRunOptions& options);

// The uid and gid of an unprivileged run.
inline constexpr unsigned kUnprivilegedUser = 65534;
