// Stops on Windows: a console control handler, on a thread of the system's, ends or notes them.
#include <array>
#include <atomic>

#include "platform/console.h"
#include "platform/console_stop.h"
#include "platform/platform.h"
#include "platform/win32/console_modes.h"

namespace {

// Within the seconds the system waits after a closing before it ends the process itself.
constexpr DWORD kPatience = 3000;  // milliseconds

enum class Stage { kAtOnce, kAtSafePoint, kFinished };

// Shared with the handler, which the system calls on a thread of its own without an argument.
struct StopState {
  // The run's finish and a stop are decided under it, one or the other.
  SRWLOCK guard = SRWLOCK_INIT;
  Stage stage = Stage::kAtOnce;
  FilledFormat line{};
  int status = 0;
  bool handler_installed = false;

  std::atomic<bool> requested{false};
  std::atomic<bool> line_written{false};
};

StopState stop;

class Guarded {
 public:
  Guarded() { AcquireSRWLockExclusive(&stop.guard); }
  ~Guarded() { ReleaseSRWLockExclusive(&stop.guard); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
};

// In one piece where it fits on the stack.
void WriteStopLine(const FilledFormat& line) {
  if (stop.line_written.exchange(true)) {
    return;
  }
  std::array<char16_t, 1024> whole{};
  const std::u16string_view joined = JoinInPlace(line, whole);
  if (!joined.empty()) {
    WriteConsoleText(ConsoleStream::Error, joined);
    return;
  }
  for (const std::u16string_view piece : {line.before, line.value, line.after}) {
    WriteConsoleText(ConsoleStream::Error, piece);
  }
}

// This thread cannot run the clean-up, and what the run's thread holds would hold up an exit.
[[noreturn]] void EndNow(const FilledFormat& line, int status) {
  WriteStopLine(line);
  RestoreConsoleModes();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}

bool IsStop(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
         event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (!IsStop(event)) {
    return FALSE;
  }
  FilledFormat line{};
  int status = 0;
  bool finished = false;
  {
    const Guarded guarded;
    finished = stop.stage == Stage::kFinished;
    if (!finished) {
      stop.requested = true;
      if (stop.stage == Stage::kAtOnce) {
        // Under the guard, so that the run cannot finish meanwhile.
        EndNow(stop.line, stop.status);
      }
      line = stop.line;
      status = stop.status;
    }
  }
  if (finished) {
    // After a closing the system ends the process once this returns: the run gets its moment first.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
      Sleep(kPatience);
    }
    return TRUE;
  }
  // The run ends itself at its next safe point, which ends this thread too.
  Sleep(kPatience);
  EndNow(line, status);
}

void Register(Stage stage, const FilledFormat& line, int status) {
  const Guarded guarded;
  stop.stage = stage;
  stop.line = line;
  stop.status = status;
  if (!stop.handler_installed) {
    stop.handler_installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
  }
}

}  // namespace

void EndRunOnStop(const FilledFormat& line, int status) {
  const DWORD code = GetLastError();
  Register(Stage::kAtOnce, line, status);
  SetLastError(code);
}

void NoteStopsForRun(const FilledFormat& line, int status) {
  const DWORD code = GetLastError();
  Register(Stage::kAtSafePoint, line, status);
  SetLastError(code);
}

bool StopRequested() { return stop.requested.load(std::memory_order_relaxed); }

bool FinishUnlessStopped() {
  const Guarded guarded;
  if (stop.requested) {
    return false;
  }
  stop.stage = Stage::kFinished;
  return true;
}

void EndStoppedRun() {
  FilledFormat line{};
  {
    const Guarded guarded;
    line = stop.line;
  }
  WriteStopLine(line);
  RestoreConsoleModes();
}
