// Memory the back end hands its callers to free with LocalFree, as the platform does.
#pragma once

#include <cstddef>

// A block of the given size, zeroed, or null when memory is short.
void* NewLocalMemory(std::size_t size);
