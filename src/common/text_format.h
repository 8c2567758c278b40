// The formats of the tools' messages: "%s" takes a text, "%d" a decimal
// number and "%x" a lower-case hexadecimal number without prefix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The format with its first "%s" replaced by the text.
std::u16string FormatWithText(std::u16string_view format, std::u16string_view text);

// The format with its first "%d" replaced by the number in decimal.
std::u16string FormatWithDecimal(std::u16string_view format, std::uint64_t number);

// The format with its first "%x" replaced by the number in hexadecimal.
std::u16string FormatWithHex(std::u16string_view format, std::uint64_t number);
