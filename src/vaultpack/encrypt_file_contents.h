// The encrypting tool's file routine.
#pragma once

#include <optional>
#include <string>

// Turns the source into a protected file at the destination: with a
// non-empty password in password mode, otherwise in key-blob mode. True only
// when the last piece has been written.
bool EncryptFileContents(const std::u16string& source, const std::u16string& destination,
                         const std::optional<std::u16string>& password);
