// Lossless conversion between UTF-8 bytes and the UTF-16 texts the tools keep
// inside: a byte that is not part of valid UTF-8 becomes one code unit in
// U+DC80..U+DCFF and turns back into the same byte on the way out.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Decodes bytes as UTF-8, escaping each byte of an invalid sequence.
std::u16string DecodeUtf8Lossless(std::string_view bytes);

// The same into text, which is replaced: a password decoded this way
// leaves no temporary copy behind.
void DecodeUtf8LosslessInto(std::string_view bytes, std::u16string& text);

// Encodes a UTF-16 text as UTF-8, turning escaped bytes back into themselves.
// A lone surrogate outside the escape range is written in the 3-byte form.
std::string EncodeUtf8Lossless(std::u16string_view text);

// Encodes as much of the text as fits into out, whole characters only, and
// allocates nothing. Returns the number of code units taken; written gets the
// number of bytes put into out. An out of 4 bytes or more always takes at
// least one character of a text that is not empty.
std::size_t EncodeUtf8LosslessInto(std::u16string_view text, std::span<char> out,
                                   std::size_t& written);
