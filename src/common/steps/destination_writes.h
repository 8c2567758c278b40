// A write to a routine's destination.
#pragma once

#include "platform/platform.h"

// Every byte; a pipe whose reader left is ERROR_NO_DATA on both builds, whatever Windows says.
BOOL WriteToDestination(HANDLE destination, const void* data, DWORD length);
