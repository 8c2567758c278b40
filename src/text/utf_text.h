// Lossless UTF-8 and UTF-16: a byte that is not UTF-8 becomes a unit in U+DC80..U+DCFF and back.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

std::u16string DecodeUtf8Lossless(std::string_view bytes);

// Replaces text: a password decoded this way leaves no temporary copy.
void DecodeUtf8LosslessInto(std::string_view bytes, std::u16string& text);

// A lone surrogate outside the escape range takes the 3-byte form.
std::string EncodeUtf8Lossless(std::u16string_view text);

// Whole characters, allocating nothing; returns the units taken (one at least into 4 bytes or
// more), written gets the bytes.
std::size_t EncodeUtf8LosslessInto(std::u16string_view text, std::span<char> out,
                                   std::size_t& written);
