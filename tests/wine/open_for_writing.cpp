// Test helper for the Windows build: opens a file for writing as another
// Windows program would, sharing everything with other openers, and says
// what came of it: "opened", or the code the open failed with in
// hexadecimal (20 when an opener's share mode keeps writers out).
//
//   open_for_writing FILE
//
// Exit status: 0 when the file opened, 1 when it did not, 125 for usage.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    return 125;
  }
  HANDLE file =
      CreateFileW(argv[1], FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("%lx\n", GetLastError());
    return 1;
  }
  CloseHandle(file);
  std::puts("opened");
  return 0;
}
