// Windows maps device names wherever they stand; no name is standard output, no folder sticky.
#include "platform/file_names.h"

bool PlatformMapsDeviceNames() { return true; }

bool NamesStandardOutput(std::u16string_view /*name*/) { return false; }

PlantedName FindPlantedName(const std::u16string& /*name*/) { return PlantedName::kNone; }
