// A write to a routine's destination.
#pragma once

#include "platform/platform.h"

// WriteFile of every byte. On failure the thread's last error is the
// platform's code, but for a pipe whose reader has left: Windows answers
// ERROR_NO_DATA or, once the reader's end has gone, ERROR_BROKEN_PIPE, and
// both builds report ERROR_NO_DATA.
BOOL WriteToDestination(HANDLE destination, const void* data, DWORD length);
