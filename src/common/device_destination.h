// Destinations that the platform would turn into a device instead of a
// file: a write there would report success and keep nothing (the null
// device), so they are refused. The name rule refuses them before anything
// is opened; what it cannot foresee is refused as soon as the open shows a
// device. A path in the device namespace (\\.\NUL) is taken as the device
// it names, and on a platform that turns no name into a device every name
// is.
#pragma once

#include <string>

#include "platform/platform.h"

// Refuses a destination whose name the platform turns into a reserved
// device, with a line on standard error that names the device. True when
// refused.
bool RefuseDeviceName(const std::u16string& name);

// After the destination's open: refuses it unless it is a disk file, a
// pipe or a console, and closes it. True when refused.
bool RefuseOpenedDevice(const std::u16string& name, HANDLE& file);
