#include "device_names.h"

#include <array>

namespace {

bool IsSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

// Two separators and a name of their own: a server's share.
bool IsUncPath(std::u16string_view path) {
  return path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

char16_t UpperAscii(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

bool SameIgnoringAsciiCase(std::u16string_view name, std::u16string_view device) {
  if (name.size() != device.size()) {
    return false;
  }
  for (std::size_t n = 0; n < name.size(); ++n) {
    if (UpperAscii(name[n]) != device[n]) {
      return false;
    }
  }
  return true;
}

// The part of the path after its last separator, or after the colon of a
// drive ("C:nul").
std::u16string_view LastPart(std::u16string_view path) {
  std::size_t start = 0;
  if (path.size() >= 2 && path[1] == u':') {
    start = 2;
  }
  for (std::size_t n = start; n < path.size(); ++n) {
    if (IsSeparator(path[n])) {
      start = n + 1;
    }
  }
  return path.substr(start);
}

// What the platform compares with the device names: the last part up to
// its first dot or colon, less the spaces before that.
std::u16string_view BaseName(std::u16string_view part) {
  const std::size_t end = part.find_first_of(u".:");
  std::u16string_view base = part.substr(0, end);
  while (!base.empty() && base.back() == u' ') {
    base.remove_suffix(1);
  }
  return base;
}

constexpr std::array<std::u16string_view, 30> kDevices = {
    u"NUL",  u"CON",  u"PRN",  u"AUX",       u"CONIN$",    u"CONOUT$",
    u"COM1", u"COM2", u"COM3", u"COM4",      u"COM5",      u"COM6",
    u"COM7", u"COM8", u"COM9", u"COM\u00b9", u"COM\u00b2", u"COM\u00b3",
    u"LPT1", u"LPT2", u"LPT3", u"LPT4",      u"LPT5",      u"LPT6",
    u"LPT7", u"LPT8", u"LPT9", u"LPT\u00b9", u"LPT\u00b2", u"LPT\u00b3"};

}  // namespace

bool IsDevicePath(std::u16string_view path) {
  if (path.size() >= 4 && path.substr(0, 4) == u"\\??\\") {
    return true;
  }
  return path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
         (path[2] == u'.' || path[2] == u'?') && IsSeparator(path[3]);
}

std::u16string_view ReservedDeviceName(std::u16string_view path) {
  if (IsDevicePath(path) || IsUncPath(path)) {
    return {};
  }
  const std::u16string_view base = BaseName(LastPart(path));
  for (const std::u16string_view device : kDevices) {
    if (SameIgnoringAsciiCase(base, device)) {
      return device;
    }
  }
  return {};
}
