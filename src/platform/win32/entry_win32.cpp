// The Windows entry point: wmain's UTF-16 arguments, kept as they are.
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "platform/entry.h"
#include "platform/win32/command_line_privacy.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> arguments;
  try {
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int index = 1; index < argc; ++index) {
      const std::wstring_view argument(argv[index]);
      arguments.emplace_back(argument.begin(), argument.end());
    }
  } catch (const std::bad_alloc&) {
    if (kTakesPasswordArgument) {
      HidePasswordFromOtherProcesses(argc, argv);
    }
    ClearPasswordArgument(arguments);
    return ToolOutOfMemory();
  }
  // As soon as it is taken in: until here any process of the same user could read it.
  if (kTakesPasswordArgument) {
    HidePasswordFromOtherProcesses(argc, argv);
  }
  const int status = ToolMain(arguments);
  ClearPasswordArgument(arguments);
  return status;
}
