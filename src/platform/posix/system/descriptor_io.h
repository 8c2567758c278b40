// Reading, writing and flushing a file descriptor, for every part of this
// back end: interrupted calls are made again and short writes go on, and a
// failure comes back as the platform's error code.
#pragma once

#include <cstddef>

#include "posix_api.h"

// Reads up to length bytes with one read(2). ERROR_SUCCESS with the count
// (0 at the end of the file), or the failure's code.
DWORD ReadFromDescriptor(int descriptor, void* data, std::size_t length, std::size_t& count);

// Writes every byte. written gets what the descriptor took, also when a
// write fails part of the way. ERROR_SUCCESS, or the failure's code.
DWORD WriteToDescriptor(int descriptor, const void* data, std::size_t length, std::size_t& written);

// Flushes what the descriptor's file (or folder) holds to stable storage
// with fsync(2). ERROR_SUCCESS, or the failure's code.
DWORD SyncDescriptor(int descriptor);
