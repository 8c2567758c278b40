// The rule of names that other users plant in a shared folder, applied in
// our own code as the kernel's protected_fifos, protected_regular and
// protected_symlinks apply it where they are on: in a folder that everyone
// may write in and that is sticky, a FIFO or a regular file that belongs
// to neither the running user nor the folder's owner is not opened by a
// create, and such a user's symbolic link is not followed.
#pragma once

#include <sys/stat.h>

#include "platform/file_names.h"

// The rule for what stands under the name at path (as lstat gave it), in
// the folder that holds the name.
PlantedName PlantedAtName(const char* path, const struct stat& entry);

// The rule for the file behind an open descriptor, in the folder that
// really holds it (the descriptor's path in /proc); kNone when that path
// cannot be told.
PlantedName PlantedBehind(int descriptor);
