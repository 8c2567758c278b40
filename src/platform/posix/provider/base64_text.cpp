// CryptBinaryToStringA and CryptStringToBinaryA for base64; decoded bytes (a key) are not copied.
#include <array>
#include <cstdint>
#include <string_view>

#include "posix_api.h"
#include "system/error_codes.h"

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineCharacters = 64;
constexpr int kNotBase64 = -1;
constexpr int kPad = -2;
constexpr int kWhiteSpace = -3;

int ValueOf(char character) {
  if (character == '=') {
    return kPad;
  }
  if (character == ' ' || character == '\t' || character == '\r' || character == '\n') {
    return kWhiteSpace;
  }
  const std::size_t at = kAlphabet.find(character);
  return at == std::string_view::npos ? kNotBase64 : static_cast<int>(at);
}

std::size_t EncodedCharacters(std::size_t length, std::size_t line_end) {
  const std::size_t digits = (length + 2) / 3 * 4;
  const std::size_t lines = (digits + kLineCharacters - 1) / kLineCharacters;
  return digits + lines * line_end;
}

// Into out when it is not null; ERROR_SUCCESS with the count, or ERROR_INVALID_DATA.
DWORD Decode(std::string_view text, BYTE* out, std::size_t& count) {
  count = 0;
  std::uint32_t group = 0;
  std::size_t in_group = 0;
  std::size_t pads = 0;
  for (const char character : text) {
    const int value = ValueOf(character);
    if (value == kWhiteSpace) {
      continue;
    }
    if (value == kNotBase64 || (pads > 0 && value != kPad)) {
      return ERROR_INVALID_DATA;
    }
    if (value == kPad) {
      // Padding ends a group of two or three digits.
      if (in_group + pads < 2) {
        return ERROR_INVALID_DATA;
      }
      ++pads;
      if (in_group + pads > 4) {
        return ERROR_INVALID_DATA;
      }
      continue;
    }
    group = (group << 6U) | static_cast<std::uint32_t>(value);
    if (++in_group == 4) {
      for (int shift = 16; shift >= 0; shift -= 8) {
        if (out != nullptr) {
          out[count] = static_cast<BYTE>(group >> static_cast<unsigned>(shift));
        }
        ++count;
      }
      group = 0;
      in_group = 0;
    }
  }
  if (pads > 0 && in_group + pads != 4) {
    return ERROR_INVALID_DATA;
  }
  if (in_group == 1) {
    return ERROR_INVALID_DATA;
  }
  // A last group of two or three digits, with or without its padding.
  for (std::size_t n = 1; n < in_group; ++n) {
    const unsigned shift = static_cast<unsigned>(6 * in_group - 8 * n);
    if (out != nullptr) {
      out[count] = static_cast<BYTE>(group >> shift);
    }
    ++count;
  }
  return ERROR_SUCCESS;
}

}  // namespace

BOOL CryptBinaryToStringA(const BYTE* binary, DWORD length, DWORD flags, LPSTR text,
                          DWORD* characters) {
  if ((binary == nullptr && length != 0) || characters == nullptr ||
      (flags & ~CRYPT_STRING_NOCR) != CRYPT_STRING_BASE64) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  const std::string_view line_end = (flags & CRYPT_STRING_NOCR) != 0 ? "\n" : "\r\n";
  const std::size_t needed = EncodedCharacters(length, line_end.size());
  if (needed + 1 > 0xFFFFFFFFU) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  if (text == nullptr) {
    *characters = static_cast<DWORD>(needed + 1);  // with the terminating null
    return TRUE;
  }
  if (*characters < needed + 1) {
    return FailWith(ERROR_MORE_DATA);
  }
  std::size_t at = 0;
  std::size_t on_line = 0;
  for (std::size_t offset = 0; offset < length; offset += 3) {
    std::uint32_t group = static_cast<std::uint32_t>(binary[offset]) << 16U;
    const std::size_t taken = length - offset < 3 ? length - offset : 3;
    if (taken > 1) {
      group |= static_cast<std::uint32_t>(binary[offset + 1]) << 8U;
    }
    if (taken > 2) {
      group |= binary[offset + 2];
    }
    for (std::size_t n = 0; n < 4; ++n) {
      text[at++] = n <= taken ? kAlphabet[(group >> (18 - 6 * n)) & 0x3FU] : '=';
    }
    on_line += 4;
    if (on_line == kLineCharacters || offset + 3 >= length) {
      for (const char character : line_end) {
        text[at++] = character;
      }
      on_line = 0;
    }
  }
  text[at] = '\0';
  *characters = static_cast<DWORD>(at);
  return TRUE;
}

BOOL CryptStringToBinaryA(LPCSTR text, DWORD characters, DWORD flags, BYTE* binary, DWORD* length,
                          DWORD* skipped, DWORD* used_flags) {
  if (text == nullptr || length == nullptr || flags != CRYPT_STRING_BASE64) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  // A count of 0 means a text that ends with a null.
  const std::string_view whole =
      characters == 0 ? std::string_view(text) : std::string_view(text, characters);
  std::size_t count = 0;
  if (const DWORD code = Decode(whole, nullptr, count); code != ERROR_SUCCESS) {
    return FailWith(code);
  }
  if (binary != nullptr) {
    if (*length < count) {
      *length = static_cast<DWORD>(count);
      return FailWith(ERROR_MORE_DATA);
    }
    Decode(whole, binary, count);
  }
  *length = static_cast<DWORD>(count);
  if (skipped != nullptr) {
    *skipped = 0;
  }
  if (used_flags != nullptr) {
    *used_flags = CRYPT_STRING_BASE64;
  }
  return TRUE;
}
