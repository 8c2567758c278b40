// The Windows entry point: wmain receives the arguments as UTF-16, which the
// tools keep as they are.
#include <cwchar>
#include <string>
#include <vector>

#include "platform/entry.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> arguments;
  for (int index = 1; index < argc; ++index) {
    const std::wstring_view argument(argv[index]);
    arguments.emplace_back(argument.begin(), argument.end());
  }
  return ToolMain(arguments);
}
