// Memory that the back end hands to its callers for them to free with
// LocalFree, as the platform does for the texts and descriptors it makes.
#pragma once

#include <cstddef>

// A block of the given size, zeroed, or null when memory is short.
void* NewLocalMemory(std::size_t size);
