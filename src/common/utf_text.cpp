/*
 * Converts between UTF-8 bytes and UTF-16 text so that bytes which are not valid UTF-8 survive the
 * way there and back. Decoding takes one sequence at a time and stores a bad byte as a lone low
 * surrogate, which no valid sequence yields. Encoding joins surrogate pairs and turns those
 * escapes back into single bytes.
 */
#include "utf_text.h"

#include <cstdint>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// Length of the valid UTF-8 sequence at the start of rest, and its code
// point; 0 when the sequence is not valid.
std::size_t DecodeSequence(std::string_view rest, char32_t& code_point) {
  // rest must not be empty; the caller's loop sees to that.
  const auto lead = static_cast<unsigned char>(rest[0]);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80U) {
    code_point = lead;
    return 1;
  }
  // 0xC0 and 0xC1 are left out because they could only begin an overlong form of a value below
  // 0x80, and leads above 0xF4 would pass 0x10FFFF.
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
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code_point = (code_point << 6U) | (byte & 0x3FU);
  }
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  // The minimum catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800. Surrogates are
  // turned away so that they stay free for the escapes.
  if (code_point < minimum || code_point > 0x10FFFF || surrogate) {
    return 0;
  }
  return length;
}

void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0U | (code_point >> 6U)));
    out.push_back(static_cast<char>(0x80U | (code_point & 0x3FU)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0U | (code_point >> 12U)));
    out.push_back(static_cast<char>(0x80U | ((code_point >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (code_point & 0x3FU)));
  } else {
    out.push_back(static_cast<char>(0xF0U | (code_point >> 18U)));
    out.push_back(static_cast<char>(0x80U | ((code_point >> 12U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | ((code_point >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (code_point & 0x3FU)));
  }
}

}  // namespace

std::u16string DecodeUtf8Lossless(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t code_point = 0;
    const std::size_t length = DecodeSequence(bytes, code_point);
    if (length == 0) {
      // Bytes below 0x80 are valid by themselves, so escapes lie between 0xDC80 and 0xDCFF; a
      // stray 0xFF becomes 0xDCFF.
      text.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[0])));
      // Only one byte is dropped, so a valid sequence right behind it is still found: C3 41 gives
      // 0xDCC3 and then "A".
      bytes.remove_prefix(1);
      continue;
    }
    if (code_point >= 0x10000) {
      // For 0x1F600 the offset is 0xF600, which splits into 0xD83D and 0xDE00.
      const char32_t offset = code_point - 0x10000;
      text.push_back(static_cast<char16_t>(0xD800U + (offset >> 10U)));
      text.push_back(static_cast<char16_t>(0xDC00U + (offset & 0x3FFU)));
    } else {
      text.push_back(static_cast<char16_t>(code_point));
    }
    bytes.remove_prefix(length);
  }
  return text;
}

std::string EncodeUtf8Lossless(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    // Pairs are tested before escapes because the low half of a true pair may itself lie between
    // 0xDC80 and 0xDCFF.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      const char32_t code_point =
          0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10U) + (text[i + 1] - 0xDC00U);
      AppendUtf8(out, code_point);
      // Steps over the low half, which has been written as part of the pair.
      ++i;
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
      out.push_back(static_cast<char>(unit - kEscapeBase));
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}
