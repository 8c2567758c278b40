// How the platform reads a file name on its way to a file.
#pragma once

#include <string>
#include <string_view>

// Whether the platform turns a name whose last part is a reserved device
// name (NUL, CON, COM1, ... in any folder, with any extension) into that
// device instead of a file: Windows does; on Linux every name is the file
// or device it names.
bool PlatformMapsDeviceNames();

// Whether the name is the one the platform gives the process's own
// standard output (/dev/stdout, /dev/fd/1 or /proc/self/fd/1 on Linux),
// taken as a name alone: what any other name leads to, a link among them,
// is never standard output. Windows has no such name (CONOUT$ is the
// console, which is refused as a device).
bool NamesStandardOutput(std::u16string_view name);

// What another user may have planted under a name that a run is to
// write: in a folder that everyone may write in and that keeps each
// user's names their own (sticky, as /tmp is), a FIFO or a regular file
// that belongs to neither the running user nor the folder's owner, or a
// symbolic link of such a user's, or a file of such a user's that the
// running user's own link leads to. The rule of the Linux kernel's
// protected_fifos, protected_regular and protected_symlinks, kept whatever
// those say. Windows has no such folders: kNone.
enum class PlantedName { kNone, kFile, kFifo, kLink };
PlantedName FindPlantedName(const std::u16string& name);
