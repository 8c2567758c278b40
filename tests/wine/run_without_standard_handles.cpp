// Test helper for the Windows build: starts a program with no standard
// handles at all, as a service or a detached process starts one, waits for
// it, and exits with its exit status.
//
//   run_without_standard_handles PROGRAM [ARGUMENT...]
//
// Exit status: the program's, or 125 when it cannot be started.
#include <windows.h>

#include <string>

#include "command_line.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    return 125;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = nullptr;
  startup.hStdError = nullptr;
  return RunProgram(argc, argv, DETACHED_PROCESS, startup);
}
