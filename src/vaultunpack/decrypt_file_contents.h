// The decrypting tool's file routine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keying_mode.h"

// Restores the plaintext of a protected file, of source_length bytes, to the
// destination, in the mode given: with the password in password mode,
// through the key-blob header in key-blob mode. True only when the last
// piece has been written.
bool DecryptFileContents(const std::u16string& source, const std::u16string& destination,
                         KeyingMode mode, std::u16string_view password,
                         std::uint64_t source_length);
