// A UTF-16 name as the bytes the system's calls take, in a fixed buffer: no allocation.
#pragma once

#include <climits>

#include <array>

#include "posix_api.h"

class NativePath {
 public:
  // ERROR_PATH_NOT_FOUND for an empty name, ERROR_FILENAME_EXCED_RANGE for one too long.
  DWORD Take(LPCWSTR name);

  const char* Get() const { return bytes_.data(); }

 private:
  std::array<char, PATH_MAX> bytes_{};
};

// "." for a bare name, "/" for one in the root; false when it does not fit.
bool FolderOfPath(const char* path, std::array<char, PATH_MAX>& folder);

// As /proc tells it: the folder that really holds the file, whatever links led there.
bool PathOfDescriptor(int descriptor, std::array<char, PATH_MAX>& path);
