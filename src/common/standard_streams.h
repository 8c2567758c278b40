// Names and handles of the process's own standard input and output.
#pragma once

#include <string>

#include "platform/platform.h"

// Same volume and file number; the name is opened for its attributes alone, so a FIFO stays shut.
bool IsStandardHandle(const std::u16string& name, DWORD which);

// By its name alone (NamesStandardOutput): another user's link to /dev/stdout must not count.
bool IsStandardOutput(const std::u16string& name);

// A handle of the caller's own; INVALID_HANDLE_VALUE with the last error when there is none.
HANDLE DuplicateStandardHandle(DWORD which);
