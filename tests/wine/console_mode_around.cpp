// Test helper for the Windows build: runs a program in this console, waits
// for it, and prints the console's input mode from before and after it,
// "input mode before X after Y", so that a test sees whether a program
// that was stopped gave the console its mode back. The console's control
// events reach the program; this helper takes them and goes on waiting.
//
//   console_mode_around PROGRAM [ARGUMENT...]
//
// Exit status: the program's, or 125 when it cannot be started.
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
