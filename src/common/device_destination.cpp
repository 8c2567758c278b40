/*
 * Guards a destination twice, by its name before it is opened and by its handle afterwards, for
 * devices the name alone did not reveal. Both guards report on standard error and let everything
 * pass where the platform does not map device names.
 */
#include "device_destination.h"

#include "console_lines.h"
#include "device_names.h"
#include "platform/file_names.h"

namespace {

constexpr std::u16string_view kReservedName =
    u"The name %s stands for the device %s on this system: no file would be written.\n";
constexpr std::u16string_view kOpenedDevice =
    u"The name %s stands for a device on this system, not a file: no file would be written.\n";

// A path that spells out the device namespace asks for a device on purpose, so it is not refused.
bool ExpectedToBeAFile(const std::u16string& name) {
  return PlatformMapsDeviceNames() && !IsDevicePath(name);
}

bool IsFileLike(HANDLE file) {
  switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE:
      return true;
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      // Character devices include consoles and others such as NUL; only a console handle has a
      // mode to read.
      return GetConsoleMode(file, &mode) != FALSE;
    }
    default:
      return false;
  }
}

}  // namespace

bool RefuseDeviceName(const std::u16string& name) {
  if (!PlatformMapsDeviceNames()) {
    return false;
  }
  const std::u16string_view device = ReservedDeviceName(name);
  if (device.empty()) {
    return false;
  }
  const FilledFormat line = FillText(kReservedName, name);
  // Each fill handles one %s, so the device goes into what follows the name.
  const FilledFormat rest = FillText(line.after, device);
  WriteFilled(ConsoleStream::Error, {line.before, line.value, rest.before},
              {rest.value, rest.after});
  return true;
}

bool RefuseOpenedDevice(const std::u16string& name, HANDLE& file) {
  if (!ExpectedToBeAFile(name) || IsFileLike(file)) {
    return false;
  }
  CloseHandle(file);
  // Keeps the caller from using or closing the handle again.
  file = INVALID_HANDLE_VALUE;
  WriteFilled(ConsoleStream::Error, FillText(kOpenedDevice, name));
  return true;
}
