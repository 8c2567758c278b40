// A descriptor's reads, writes and flushes for this back end, errors as the platform's codes.
#pragma once

#include <cstddef>

#include "posix_api.h"

// One read(2), made again when interrupted; count 0 at the end.
DWORD ReadFromDescriptor(int descriptor, void* data, std::size_t length, std::size_t& count);

// Every byte; written gets what was taken, also when a write fails part of the way.
DWORD WriteToDescriptor(int descriptor, const void* data, std::size_t length, std::size_t& written);

// fsync(2) of the file or folder.
DWORD SyncDescriptor(int descriptor);
