#include "text/utf_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr std::size_t kLongestSequence = 4;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// The valid UTF-8 sequence's length at the start of rest, 0 for none, and its code point.
std::size_t DecodeSequence(std::string_view rest, char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80U) {
    code_point = lead;
    return 1;
  }
  if (lead >= 0xC2U && lead <= 0xDFU) {
    length = 2;
    code_point = lead & 0x1FU;
    minimum = 0x80;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3;
    code_point = lead & 0x0FU;
    minimum = 0x800;
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    length = 4;
    code_point = lead & 0x07U;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (rest.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(rest[i]);
    if (!IsContinuation(byte)) {
      return 0;
    }
    code_point = (code_point << 6U) | (byte & 0x3FU);
  }
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (code_point < minimum || code_point > 0x10FFFF || surrogate) {
    return 0;
  }
  return length;
}

std::size_t PutUtf8(char32_t code_point, std::array<char, kLongestSequence>& out) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0U | (code_point >> 6U));
    out[1] = static_cast<char>(0x80U | (code_point & 0x3FU));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xE0U | (code_point >> 12U));
    out[1] = static_cast<char>(0x80U | ((code_point >> 6U) & 0x3FU));
    out[2] = static_cast<char>(0x80U | (code_point & 0x3FU));
    return 3;
  }
  out[0] = static_cast<char>(0xF0U | (code_point >> 18U));
  out[1] = static_cast<char>(0x80U | ((code_point >> 12U) & 0x3FU));
  out[2] = static_cast<char>(0x80U | ((code_point >> 6U) & 0x3FU));
  out[3] = static_cast<char>(0x80U | (code_point & 0x3FU));
  return 4;
}

// A surrogate pair, an escaped byte or another unit; units gets the units taken.
std::size_t EncodeCharacter(std::u16string_view text, std::array<char, kLongestSequence>& out,
                            std::size_t& units) {
  const char16_t unit = text[0];
  const bool high = unit >= 0xD800 && unit <= 0xDBFF;
  if (high && text.size() > 1 && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
    units = 2;
    return PutUtf8(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10U) + (text[1] - 0xDC00U),
                   out);
  }
  units = 1;
  if (unit >= 0xDC80 && unit <= 0xDCFF) {
    out[0] = static_cast<char>(unit - kEscapeBase);
    return 1;
  }
  return PutUtf8(unit, out);
}

}  // namespace

std::u16string DecodeUtf8Lossless(std::string_view bytes) {
  std::u16string text;
  DecodeUtf8LosslessInto(bytes, text);
  return text;
}

void DecodeUtf8LosslessInto(std::string_view bytes, std::u16string& text) {
  text.clear();
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t code_point = 0;
    const std::size_t length = DecodeSequence(bytes, code_point);
    if (length == 0) {
      text.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[0])));
      bytes.remove_prefix(1);
      continue;
    }
    if (code_point >= 0x10000) {
      const char32_t offset = code_point - 0x10000;
      text.push_back(static_cast<char16_t>(0xD800U + (offset >> 10U)));
      text.push_back(static_cast<char16_t>(0xDC00U + (offset & 0x3FFU)));
    } else {
      text.push_back(static_cast<char16_t>(code_point));
    }
    bytes.remove_prefix(length);
  }
}

std::size_t EncodeUtf8LosslessInto(std::u16string_view text, std::span<char> out,
                                   std::size_t& written) {
  written = 0;
  std::size_t taken = 0;
  while (taken < text.size()) {
    std::array<char, kLongestSequence> bytes{};
    std::size_t units = 0;
    const std::size_t length = EncodeCharacter(text.substr(taken), bytes, units);
    if (written + length > out.size()) {
      break;
    }
    std::copy_n(bytes.begin(), length, out.begin() + static_cast<std::ptrdiff_t>(written));
    written += length;
    taken += units;
  }
  return taken;
}

std::string EncodeUtf8Lossless(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::array<char, kLongestSequence> bytes{};
    std::size_t units = 0;
    const std::size_t length = EncodeCharacter(text, bytes, units);
    out.append(bytes.data(), length);
    text.remove_prefix(units);
  }
  return out;
}
