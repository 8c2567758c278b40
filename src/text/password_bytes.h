// The bytes of a password that the key is made from, the same in both tools
// and on every host: for a password of N UTF-16 code units, the first N bytes
// (not 2N) of its UTF-16LE encoding. Files written with a password rely on it.
#pragma once

#include <string>
#include <string_view>

std::string PasswordBytes(std::u16string_view password);

// Overwrites the bytes before they are released, and empties the string.
void ClearPasswordBytes(std::string& bytes);

// Overwrites a password's text before it is released, and empties it.
void ClearPassword(std::u16string& password);
