// The file an exported pair goes into, for the user alone: only a file
// that the export itself creates, with an owner and a protected DACL that
// name the user alone from the moment it exists. A name that is there
// already, whatever it is (a file, empty or not, a link, a FIFO, a device),
// is never opened for writing.
#pragma once

#include <string>

#include "platform/platform.h"

enum class PrivateFileOpening {
  kOpened,
  kExists,   // the name is there already; nothing was opened
  kNotDisk,  // what the name opened is not a file on disk; nothing was written
  kFailed,   // after a report
};

// Creates the file for writing.
PrivateFileOpening CreatePrivateFile(const std::u16string& name, HANDLE& file);

// Whether the name is there already, as anything at all.
bool NameExists(const std::u16string& name);
