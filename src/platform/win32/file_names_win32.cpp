// Windows turns reserved device names into their devices wherever they
// stand, unless a path is in the device namespace itself. No name is
// standard output, and a folder's ACL, not a sticky bit, says who may put
// a name into it.
#include "platform/file_names.h"

bool PlatformMapsDeviceNames() { return true; }

bool NamesStandardOutput(std::u16string_view /*name*/) { return false; }

PlantedName FindPlantedName(const std::u16string& /*name*/) { return PlantedName::kNone; }
