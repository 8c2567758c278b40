// Test helper for the Windows build: starts a program with no standard
// handles at all, as a service or a detached process starts one, waits for
// it, and exits with its exit status.
//
//   run_without_standard_handles PROGRAM [ARGUMENT...]
//
// Exit status: the program's, or 125 when it cannot be started.
#include <windows.h>

#include <string>

namespace {

// One argument quoted for the command line as the C runtime splits it.
std::wstring Quoted(const wchar_t* argument) {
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    return 125;
  }
  std::wstring command_line;
  for (int index = 1; index < argc; ++index) {
    if (index > 1) {
      command_line.push_back(L' ');
    }
    command_line += Quoted(argv[index]);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = nullptr;
  startup.hStdError = nullptr;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(argv[1], command_line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                     nullptr, nullptr, &startup, &process) == FALSE) {
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
