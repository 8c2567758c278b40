// The file an exported pair goes into, for the user alone: a new file is
// made with an owner and a protected DACL that name the user alone; an
// empty file that is there already gets them before anything is written.
#pragma once

#include <string>

#include "platform/platform.h"

enum class PrivateFileOpening { kOpened, kNotEmpty, kFailed };

// Opens the file for writing. kNotEmpty when it holds data by the time it
// is open (nothing is written then); kFailed after a report.
PrivateFileOpening OpenPrivateFile(const std::u16string& name, HANDLE& file);
