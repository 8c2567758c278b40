// Opens a file for writing as another program would, sharing everything: "opened" or the code.
//
//   open_for_writing FILE    exit status 0 opened, 1 not, 125 usage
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
