// How the Wine helpers start a program: its command line, as the C runtime
// splits it again, and the run to its end.
#pragma once

#include <windows.h>

#include <string>

// One argument quoted for the command line as the C runtime splits it.
inline std::wstring QuotedArgument(const wchar_t* argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t* at = argument; *at != L'\0'; ++at) {
    if (*at == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(*at == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(*at);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// The program and its arguments as one command line.
inline std::wstring CommandLine(int argc, wchar_t** argv, int first) {
  std::wstring line;
  for (int index = first; index < argc; ++index) {
    if (index > first) {
      line.push_back(L' ');
    }
    line += QuotedArgument(argv[index]);
  }
  return line;
}

// Starts argv[1] with the arguments after it, waits for it to end and gives
// its exit status; 125 when it cannot be started.
inline int RunProgram(int argc, wchar_t** argv, DWORD creation_flags, STARTUPINFOW& startup) {
  std::wstring command_line = CommandLine(argc, argv, 1);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(argv[1], command_line.data(), nullptr, nullptr, FALSE, creation_flags, nullptr,
                     nullptr, &startup, &process) == FALSE) {
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
