// The encrypting tool's file routine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Turns the source, of source_length bytes, into a protected file at the
// destination: with a non-empty password in password mode, otherwise in
// key-blob mode. True only when the last piece has been written.
bool EncryptFileContents(const std::u16string& source, const std::u16string& destination,
                         std::u16string_view password, std::uint64_t source_length);
