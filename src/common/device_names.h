// The names Windows turns into a device wherever they stand (NUL, CON, COM1, ...), as pure text.
#pragma once

#include <string_view>

// "NUL", "COM9", ... as the last part names it, else empty (device-namespace and UNC paths).
std::u16string_view ReservedDeviceName(std::u16string_view path);

// "\\.\NUL", "\\?\C:\...", "\??\...": names the platform takes literally.
bool IsDevicePath(std::u16string_view path);
