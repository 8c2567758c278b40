// On Linux a name is what it names: nul.vp is a file, a device has its own path (/dev/null).
#include <sys/stat.h>

#include <array>
#include <climits>
#include <cstdlib>

#include "files/planted_names.h"
#include "platform/file_names.h"
#include "system/native_path.h"

bool PlatformMapsDeviceNames() { return false; }

bool NamesStandardOutput(std::u16string_view name) {
  return name == u"/dev/stdout" || name == u"/dev/fd/1" || name == u"/proc/self/fd/1";
}

PlantedName FindPlantedName(const std::u16string& name) {
  NativePath path;
  struct stat entry {};
  if (path.Take(reinterpret_cast<LPCWSTR>(name.c_str())) != ERROR_SUCCESS ||
      lstat(path.Get(), &entry) != 0) {
    return PlantedName::kNone;
  }
  if (const PlantedName planted = PlantedAtName(path.Get(), entry); planted != PlantedName::kNone) {
    return planted;
  }
  // What a link that may be followed leads to, in the folder that really holds it.
  std::array<char, PATH_MAX> target{};
  struct stat found {};
  if (!S_ISLNK(entry.st_mode) || realpath(path.Get(), target.data()) == nullptr ||
      lstat(target.data(), &found) != 0) {
    return PlantedName::kNone;
  }
  return PlantedAtName(target.data(), found);
}
