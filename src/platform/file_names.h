// How the platform reads a file name on its way to a file.
#pragma once

// Whether the platform turns a name whose last part is a reserved device
// name (NUL, CON, COM1, ... in any folder, with any extension) into that
// device instead of a file: Windows does; on Linux every name is the file
// or device it names.
bool PlatformMapsDeviceNames();
