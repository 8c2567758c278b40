// Directories of the user's own making: the key container and the
// directories on the way to it are created only inside a directory that the
// user owns, so that a program run with another user's HOME (as root under
// `sudo -E`) plants nothing in that user's home.
#pragma once

#include <string>

#include "posix_api.h"

// Makes the directory and each missing one on the way, mode 0700, each only
// inside a directory the effective user owns. ERROR_SUCCESS when it exists
// afterwards, NTE_BAD_KEYSET when one would have gone into someone else's
// directory (nothing is made then), or the code of the call that failed.
DWORD MakeOwnDirectories(const std::string& directory);
