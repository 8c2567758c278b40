// Runs a program in a child process, with a time limit, and captures what it
// says; the caller may look at the child each time it stops itself.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ProcessOptions {
  std::vector<std::string> environment;       // NAME=value entries; the whole environment
  std::optional<std::string> standard_input;  // none: /dev/null
  bool as_unprivileged_user = false;          // run as uid and gid 65534, no groups, when root
  std::string working_directory;              // empty: the caller's
  int time_limit_seconds = 60;                // then the child is killed
  bool fixed_addresses = false;               // run without address randomisation
  // Called each time the child stops itself (SIGSTOP); it is continued after.
  std::function<void(pid_t)> on_stop;
};

struct ProcessResult {
  std::string standard_output;
  std::string standard_error;
  int exit_status = -1;  // -1 when the child did not exit normally
  int signal = 0;        // the signal that ended it, if any
  bool timed_out = false;
  int stops = 0;  // how many times it stopped itself
};

// Pointers to the texts, ended by a null one, as execve takes them.
std::vector<char*> CStrings(std::vector<std::string>& texts);

// Runs argv[0] (searched for in PATH when it names no directory) with the
// arguments (bytes, passed as they are).
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options);

// The uid and gid an unprivileged run takes.
inline constexpr unsigned kUnprivilegedId = 65534;
