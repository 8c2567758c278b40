// Starts a program with no standard handles, as a service starts one.
//
//   run_without_standard_handles PROGRAM [ARGUMENT...]    exit status: the program's, 125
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
