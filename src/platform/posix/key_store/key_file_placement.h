// A new pair's key file placed whole: written with no name (or a locked one), then linked once.
#pragma once

#include <string>
#include <string_view>

#include "posix_api.h"

inline constexpr const char* kExchangeKeyFileName = "exchange-key.pem";

// ERROR_FILE_EXISTS when another run placed its pair first; nothing is left behind by a failure.
DWORD PlaceKeyFile(const std::string& directory, std::string_view contents);
