// The decrypting tool's file routine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Restores the plaintext of a protected file, of source_length bytes, to the
// destination: with a non-empty password in password mode, otherwise through
// the key-blob header. True only when the last piece has been written.
bool DecryptFileContents(const std::u16string& source, const std::u16string& destination,
                         std::u16string_view password, std::uint64_t source_length);
