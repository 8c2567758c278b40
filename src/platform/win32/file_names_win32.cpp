// Windows turns reserved device names into their devices wherever they
// stand, unless a path is in the device namespace itself.
#include "platform/file_names.h"

bool PlatformMapsDeviceNames() { return true; }
