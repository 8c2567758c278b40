// The server end of \\.\pipe\NAME for PROGRAM: send FILE (pausing 300 ms after PAUSE bytes), or
// receive into FILE (leaving after PAUSE bytes when not 0).
//
//   pipe_server send|receive FILE NAME PAUSE PROGRAM [ARGUMENT...]    exit status: PROGRAM's, 125
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

// Waits for an overlapped operation on the pipe; false when it failed.
bool Finish(HANDLE pipe, OVERLAPPED& overlapped, BOOL started, DWORD& count) {
  // ERROR_IO_PENDING only says that the operation is still running. An operation that completed at
  // once also goes on to GetOverlappedResult, because that is where the byte count comes from.
  if (started == FALSE && GetLastError() != ERROR_IO_PENDING) {
    return false;
  }
  return GetOverlappedResult(pipe, &overlapped, &count, TRUE) != FALSE;
}

void Send(HANDLE pipe, const std::string& bytes, std::size_t pause) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (std::size_t at = 0; at < bytes.size();) {
    if (at == pause) {
      Sleep(300);
    }
    // The first write stops at the pause point: 10 bytes with a pause of 4 go as 4, a sleep, then
    // 6. A pause of 0 sleeps before the first byte, and one at or past the end never sleeps.
    const std::size_t end = at < pause && pause < bytes.size() ? pause : bytes.size();
    DWORD written = 0;
    ResetEvent(overlapped.hEvent);
    const BOOL started =
        WriteFile(pipe, bytes.data() + at, static_cast<DWORD>(end - at), nullptr, &overlapped);
    if (!Finish(pipe, overlapped, started, written) || written == 0) {
      break;
    }
    at += written;
  }
  // Waits until the program has read everything; closing the server end would discard bytes still
  // in the pipe.
  FlushFileBuffers(pipe);
  CloseHandle(overlapped.hEvent);
}

std::string Receive(HANDLE pipe, std::size_t enough) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::string bytes;
  std::vector<char> chunk(65536);
  // Ends when the program closes its end, which makes the read fail, or once enough bytes are in.
  // The last chunk is kept whole, so the result can be longer than enough.
  for (;;) {
    DWORD count = 0;
    ResetEvent(overlapped.hEvent);
    const BOOL started =
        ReadFile(pipe, chunk.data(), static_cast<DWORD>(chunk.size()), nullptr, &overlapped);
    if (!Finish(pipe, overlapped, started, count) || count == 0) {
      break;
    }
    bytes.append(chunk.data(), count);
    if (enough != 0 && bytes.size() >= enough) {
      break;
    }
  }
  CloseHandle(overlapped.hEvent);
  return bytes;
}

// Starts the program with the helper's standard handles.
bool Start(int argc, wchar_t** argv, int first, PROCESS_INFORMATION& process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // The child gets only handles marked inheritable. The pipe was created without that mark, so the
  // program has to open it by name.
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  // CreateProcessW may write into its command line, so it needs a buffer of its own that can be
  // changed.
  std::wstring command_line = CommandLine(argc, argv, first);
  return CreateProcessW(argv[first], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process) != FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  constexpr int kProgram = 5;
  if (argc <= kProgram) {
    return 125;
  }
  const bool send = std::wcscmp(argv[1], L"send") == 0;
  const std::wstring name = std::wstring(L"\\\\.\\pipe\\") + argv[3];
  const auto pause = static_cast<std::size_t>(std::wcstoul(argv[4], nullptr, 10));
  // Created before the program starts, so that the name exists when the program opens it. One
  // instance allows a single client at a time.
  HANDLE pipe = CreateNamedPipeW(
      name.c_str(), (send ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    return 125;
  }
  std::string bytes;
  if (send) {
    std::ifstream file(argv[2], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), {});
  }
  PROCESS_INFORMATION process{};
  if (!Start(argc, argv, kProgram, process)) {
    return 125;
  }
  OVERLAPPED connecting{};
  connecting.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool connected = ConnectNamedPipe(pipe, &connecting) != FALSE;
  // The program may have opened the pipe between its start and ConnectNamedPipe. That is reported
  // as an error although the connection stands, and the event is not waited for.
  if (!connected && GetLastError() == ERROR_PIPE_CONNECTED) {
    connected = true;
  } else if (!connected && GetLastError() == ERROR_IO_PENDING) {
    // Waiting for the process as well keeps a program that ends without opening the pipe from
    // hanging the helper. The event comes first because the lowest signalled index is returned, so
    // a program that connected and ended quickly still counts as connected.
    const HANDLE waits[] = {connecting.hEvent, process.hProcess};
    DWORD count = 0;
    connected = WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 &&
                GetOverlappedResult(pipe, &connecting, &count, FALSE) != FALSE;
    if (!connected) {
      CancelIo(pipe);
    }
  }
  if (connected && send) {
    Send(pipe, bytes, pause);
  } else if (connected) {
    bytes = Receive(pipe, pause);
  }
  // Closed before the wait below: a program still reading then sees the end of the data, and one
  // still writing gets an error instead of blocking on a full pipe.
  CloseHandle(pipe);
  CloseHandle(connecting.hEvent);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(process.hProcess, &status);
  // Written once the program has ended, and also when it never connected, which leaves an empty
  // file.
  if (!send) {
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return static_cast<int>(status);
}
