// Directories made only inside the user's own, so that a run with another user's HOME plants none.
#pragma once

#include <string>

#include "posix_api.h"

// Each 0700; NTE_BAD_KEYSET, with nothing made, where one would go into someone else's.
DWORD MakeOwnDirectories(const std::string& directory);
