// On Linux a name is what it names: nul.vp is a file like any other, and a
// device is reached only by its own path (/dev/null).
#include "platform/file_names.h"

bool PlatformMapsDeviceNames() { return false; }
