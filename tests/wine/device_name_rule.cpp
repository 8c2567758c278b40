// Prints "PLATFORM|RULE" per name: GetFullPathNameW's device, ReservedDeviceName's; "-" for none.
//
//   device_name_rule NAME...
#include <windows.h>

#include <string>

#include "device_names.h"
#include "platform/console.h"

namespace {

// Gives the device that Windows itself sees in a name: where "nul" resolves to \\.\nul, the result
// is "NUL".
std::u16string PlatformDevice(const std::u16string& name) {
  std::u16string full(32768, u'\0');
  const DWORD length =
      GetFullPathNameW(reinterpret_cast<LPCWSTR>(name.c_str()), static_cast<DWORD>(full.size()),
                       reinterpret_cast<LPWSTR>(full.data()), nullptr);
  // GetFullPathNameW returns 0 on failure and the size needed when the buffer is too small. Both
  // leave an empty text here, which ends as "-".
  full.resize(length < full.size() ? length : 0);
  const std::u16string_view prefix = u"\\\\.\\";
  // A name that IsDevicePath accepts is left out, so only names the platform itself turned into a
  // device count.
  if (IsDevicePath(name) || full.size() <= prefix.size() || full.compare(0, 4, prefix) != 0) {
    return u"-";
  }
  std::u16string device = full.substr(prefix.size());
  for (char16_t& unit : device) {
    if (unit >= u'a' && unit <= u'z') {
      unit = static_cast<char16_t>(unit - u'a' + u'A');
    }
  }
  return device;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int index = 1; index < argc; ++index) {
    const std::wstring_view argument(argv[index]);
    // Windows wchar_t is 16 bits wide, so the units are carried over unchanged.
    const std::u16string name(argument.begin(), argument.end());
    const std::u16string_view rule = ReservedDeviceName(name);
    const std::u16string line = PlatformDevice(name) + u"|" +
                                (rule.empty() ? std::u16string(u"-") : std::u16string(rule)) +
                                u"\n";
    WriteConsoleText(ConsoleStream::Output, line);
  }
  return 0;
}
