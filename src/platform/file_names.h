// How the platform reads a file name on its way to a file.
#pragma once

#include <string>
#include <string_view>

// Windows turns NUL, CON, COM1, ... in any folder into the device; Linux does not.
bool PlatformMapsDeviceNames();

// /dev/stdout, /dev/fd/1, /proc/self/fd/1 by name alone, never what a link leads to.
bool NamesStandardOutput(std::u16string_view name);

// In a sticky folder that everyone may write in: another user's FIFO, regular file or link, or
// their file that one's own link leads to (the kernel's protected_* rule, kept whatever they say).
enum class PlantedName { kNone, kFile, kFifo, kLink };
PlantedName FindPlantedName(const std::u16string& name);
