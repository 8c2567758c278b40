// A UTF-16 file name as the bytes that the system's calls take, held in a
// fixed buffer: opening or measuring a file allocates nothing.
#pragma once

#include <climits>

#include <array>

#include "posix_api.h"

class NativePath {
 public:
  // Encodes the name losslessly. ERROR_SUCCESS, or ERROR_PATH_NOT_FOUND for
  // an empty name and ERROR_FILENAME_EXCED_RANGE for one longer than any
  // path can be.
  DWORD Take(LPCWSTR name);

  const char* Get() const { return bytes_.data(); }

 private:
  std::array<char, PATH_MAX> bytes_{};
};

// The folder that holds what a path names, copied into folder: "." for a
// bare name, "/" for a name in the root. False when it does not fit.
bool FolderOfPath(const char* path, std::array<char, PATH_MAX>& folder);

// The path of the file that an open descriptor stands for, as /proc tells
// it (the folder that really holds it, whatever links the name went
// through). False when it cannot be told or does not fit.
bool PathOfDescriptor(int descriptor, std::array<char, PATH_MAX>& path);
