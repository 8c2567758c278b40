// Placing a new pair's key file in the container, so that no name ever
// holds a key that is not the container's pair: the file is written and
// flushed while it has no name (or, where the file system has no unnamed
// files, a temporary name that its writer holds locked), then linked to its
// one name, which is never replaced.
#pragma once

#include <string>
#include <string_view>

#include "posix_api.h"

// The name of the key-exchange pair's file inside the container.
inline constexpr const char* kExchangeKeyFileName = "exchange-key.pem";

// Places the key file's contents as the container's key file, whole or not
// at all. ERROR_SUCCESS once placed; ERROR_FILE_EXISTS when the container
// already holds a key file (another run placed its pair first); otherwise
// the code of the call that failed, with nothing left behind.
DWORD PlaceKeyFile(const std::string& directory, std::string_view contents);
