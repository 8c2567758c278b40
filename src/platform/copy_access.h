// The access of a run's new file, taken from its source as cp takes a copy's.
#pragma once

#include "platform/platform.h"

// For CreateFileW when it makes the file; null for the platform's default (a stream, a device,
// Windows, where a new file takes its folder's). LocalFree frees it.
PSECURITY_DESCRIPTOR CopyAccessOf(HANDLE source);
