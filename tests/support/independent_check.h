// Independent checks of the programs' output with OpenSSL.
#pragma once

#include <string>
#include <string_view>

// MD5 of the bytes, as 32 hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

// The first N bytes of the UTF-16LE encoding of a password of N code units,
// worked out here from the UTF-8 text on its own.
std::string PasswordBytesOf(std::string_view utf8_password);

// What `openssl enc -rc4` makes of the file with the key (hex digits).
std::string OpensslRc4(const std::string& path, const std::string& key_hex);

// The bytes as hexadecimal digits.
std::string HexOf(std::string_view bytes);
