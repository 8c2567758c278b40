// The file an export goes into: one it creates, for the user alone from the moment it exists.
#pragma once

#include <string>

#include "platform/platform.h"

enum class PrivateFileOpening {
  kOpened,
  kExists,   // the name is there already; nothing was opened
  kNotDisk,  // what the name opened is not a file on disk; nothing was written
  kFailed,   // after a report
};

// A name that is there already, whatever it is, is never opened for writing.
PrivateFileOpening CreatePrivateFile(const std::u16string& name, HANDLE& file);

// As anything at all.
bool NameExists(const std::u16string& name);
