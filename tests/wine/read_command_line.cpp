// Reads PROGRAM's command line from outside, as any process of the same user, once FILE holds data.
//
//   read_command_line.exe FILE PROGRAM [ARGUMENT...]    exit status: the program's, 125
#include <windows.h>
#include <winternl.h>

#include <string>

#include "command_line.h"

namespace {

using QueryInformation = NTSTATUS(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

bool HoldsSomething(const wchar_t* file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW(file, GetFileExInfoStandard, &data) != FALSE &&
         (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0);
}

bool ReadCommandLine(HANDLE process, std::wstring& line) {
  const auto query = reinterpret_cast<QueryInformation>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION basic{};
  ULONG length = 0;
  if (query == nullptr ||
      query(process, ProcessBasicInformation, &basic, sizeof(basic), &length) != 0) {
    return false;
  }
  PEB environment{};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  SIZE_T read = 0;
  if (ReadProcessMemory(process, basic.PebBaseAddress, &environment, sizeof(environment), &read) ==
          FALSE ||
      ReadProcessMemory(process, environment.ProcessParameters, &parameters, sizeof(parameters),
                        &read) == FALSE) {
    return false;
  }
  line.assign(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
  return ReadProcessMemory(process, parameters.CommandLine.Buffer, line.data(),
                           parameters.CommandLine.Length, &read) != FALSE;
}

void PrintUtf8(const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                      nullptr, nullptr);
  // The blanked part shows as NULs; make them visible.
  for (char& byte : bytes) {
    byte = byte == '\0' ? '.' : byte;
  }
  bytes.push_back('\n');
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    return 125;
  }
  std::wstring command_line = CommandLine(argc, argv, 2);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(argv[2], command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process) == FALSE) {
    return 125;
  }
  while (!HoldsSomething(argv[1]) && WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
  }
  std::wstring line;
  const bool read = ReadCommandLine(process.hProcess, line);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!read) {
    return 125;
  }
  PrintUtf8(line);
  return static_cast<int>(status);
}
