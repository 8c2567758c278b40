// Runs a program in this console and prints "input mode before X after Y", riding out its events.
//
//   console_mode_around PROGRAM [ARGUMENT...]    exit status: the program's, 125 unstarted
#include <windows.h>

#include <cstdio>
#include <string>

#include "command_line.h"

namespace {

BOOL WINAPI KeepWaiting(DWORD /*event*/) { return TRUE; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    return 125;
  }
  SetConsoleCtrlHandler(KeepWaiting, TRUE);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD before = 0;
  GetConsoleMode(input, &before);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  const int status = RunProgram(argc, argv, 0, startup);
  DWORD after = 0;
  GetConsoleMode(input, &after);
  std::printf("input mode before %#lx after %#lx\n", static_cast<unsigned long>(before),
              static_cast<unsigned long>(after));
  std::fflush(stdout);
  return status;
}
