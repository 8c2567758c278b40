// How long a password given as the third argument stands in the tool's
// /proc/PID/cmdline, where every local user can read it: from the execve
// that starts the tool to the first read of that file, by a scanner that
// reads it as fast as it can, that no longer shows it. Never run by ctest;
// bench/password_window.sh runs it quiet and under load.
//
//   vaultpack_password_window PROGRAM RUNS [BUSY_PROCESSES]
//
// Prints, over RUNS runs, the median and spread of the window and of the
// scanner's interval between reads, and in how many runs the scanner read
// the password at all. BUSY_PROCESSES processes spin on the processors
// meanwhile (a loaded machine).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kPassword = "Window-Pa55word-measured";

struct RunFigures {
  double window_ms;    // execve to the first read without the password
  double interval_us;  // the scanner's mean time between reads
  bool caught;         // the scanner read the password
};

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[at];
}

RunFigures OneRun(const std::string& program, const std::string& directory) {
  auto* started = static_cast<Clock::time_point*>(mmap(nullptr, sizeof(Clock::time_point),
                                                       PROT_READ | PROT_WRITE,
                                                       MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  const std::string source = directory + "/source.bin";
  const std::string destination = directory + "/destination.bin";
  unlink(destination.c_str());
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::string password(kPassword);
    std::array<char*, 5> argv = {const_cast<char*>(program.c_str()),
                                 const_cast<char*>(source.c_str()),
                                 const_cast<char*>(destination.c_str()), password.data(), nullptr};
    *started = Clock::now();
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // Opened afresh for each read, as a scanner of /proc does: a descriptor
  // opened before the execve reads nothing after it.
  const std::string path = "/proc/" + std::to_string(child) + "/cmdline";
  std::array<char, 4096> line{};
  bool caught = false;
  bool blanked = false;
  bool ended = false;
  int status = 0;
  Clock::time_point blanked_at{};
  std::size_t reads = 0;
  const Clock::time_point first_read = Clock::now();
  Clock::time_point last_read = first_read;
  while (!blanked) {
    const int file = open(path.c_str(), O_RDONLY);
    const ssize_t length = file < 0 ? -1 : read(file, line.data(), line.size());
    close(file);
    last_read = Clock::now();
    ++reads;
    if (length <= 0) {
      // Nothing to read in the middle of the execve, or the tool has ended.
      if (waitpid(child, &status, WNOHANG) == child) {
        ended = true;
        break;
      }
      continue;
    }
    const std::string_view seen(line.data(), static_cast<std::size_t>(length));
    if (seen.find(kPassword) != std::string_view::npos) {
      caught = true;
    } else if (seen.starts_with(program)) {
      blanked = true;
      blanked_at = last_read;
    }
  }
  if (!ended) {
    waitpid(child, &status, 0);
  }
  RunFigures figures{};
  figures.caught = caught;
  figures.window_ms =
      std::chrono::duration<double, std::milli>((blanked ? blanked_at : last_read) - *started)
          .count();
  figures.interval_us = std::chrono::duration<double, std::micro>(last_read - first_read).count() /
                        static_cast<double>(std::max<std::size_t>(reads - 1, 1));
  munmap(started, sizeof(Clock::time_point));
  return figures;
}

std::vector<pid_t> StartBusyProcesses(int count) {
  std::vector<pid_t> busy;
  for (int n = 0; n < count; ++n) {
    const pid_t spinner = fork();
    if (spinner == 0) {
      volatile unsigned long spin = 0;
      for (;;) {
        spin = spin + 1;
      }
    }
    busy.push_back(spinner);
  }
  return busy;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROGRAM RUNS [BUSY_PROCESSES]\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const int runs = std::atoi(argv[2]);
  const int busy_count = argc > 3 ? std::atoi(argv[3]) : 0;
  char directory[] = "/tmp/vaultpack-window.XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    return 1;
  }
  const std::string source = std::string(directory) + "/source.bin";
  FILE* out = std::fopen(source.c_str(), "wb");
  std::fputs("a small source of a few bytes\n", out);
  std::fclose(out);
  const std::vector<pid_t> busy = StartBusyProcesses(busy_count);
  std::vector<double> windows;
  std::vector<double> intervals;
  int caught = 0;
  for (int n = 0; n < runs; ++n) {
    const RunFigures figures = OneRun(program, directory);
    windows.push_back(figures.window_ms);
    intervals.push_back(figures.interval_us);
    caught += figures.caught ? 1 : 0;
  }
  for (const pid_t spinner : busy) {
    kill(spinner, SIGKILL);
    waitpid(spinner, nullptr, 0);
  }
  unlink(source.c_str());
  unlink((std::string(directory) + "/destination.bin").c_str());
  rmdir(directory);
  std::printf(
      "%d runs, %d busy processes: window median %.3f ms (p10 %.3f, p90 %.3f, min %.3f, max "
      "%.3f); scanner read every %.1f us (median); password read in %d of %d runs\n",
      runs, busy_count, Percentile(windows, 0.5), Percentile(windows, 0.1),
      Percentile(windows, 0.9), Percentile(windows, 0.0), Percentile(windows, 1.0),
      Percentile(intervals, 0.5), caught, runs);
  return 0;
}
