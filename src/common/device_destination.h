// Destinations the platform turns into a device (the null device keeps nothing): refused.
#pragma once

#include <string>

#include "platform/platform.h"

// True when refused, said on standard error.
bool RefuseDeviceName(const std::u16string& name);

// Refuses and closes an opened destination that is not a disk file, a pipe or a console.
bool RefuseOpenedDevice(const std::u16string& name, HANDLE& file);
