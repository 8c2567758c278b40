// The encrypting tool's file routine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keying_mode.h"

// Turns the source, of source_length bytes, into a protected file at the
// destination, in the mode given (password mode with the password). True
// only when the last piece has been written.
bool EncryptFileContents(const std::u16string& source, const std::u16string& destination,
                         KeyingMode mode, std::u16string_view password,
                         std::uint64_t source_length);
