// The rule of names planted in a sticky world-writable folder, as the kernel's protected_* keep it.
#pragma once

#include <sys/stat.h>

#include "platform/file_names.h"

// What stands under the name (as lstat gave it), in the folder that holds the name.
PlantedName PlantedAtName(const char* path, const struct stat& entry);

// The file behind a descriptor, in the folder that really holds it; kNone when that is unknown.
PlantedName PlantedBehind(int descriptor);
