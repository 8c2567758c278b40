/*
 * Fills the one placeholder of a message format with a text or a number, building a new string
 * each time.
 */
#include "text_format.h"

namespace {

std::u16string Replace(std::u16string_view format, std::u16string_view placeholder,
                       std::u16string_view value) {
  std::u16string out(format);
  // A format without the placeholder comes back unchanged.
  const std::size_t at = out.find(placeholder);
  if (at != std::u16string::npos) {
    out.replace(at, placeholder.size(), value);
  }
  return out;
}

std::u16string Digits(std::uint64_t number, unsigned base) {
  constexpr std::u16string_view kDigits = u"0123456789abcdef";
  std::u16string digits;
  do {
    // Remainders come lowest digit first, so each goes in front: 26 in base 16 gives "a", then
    // "1a". The loop runs at least once, so 0 gives "0".
    digits.insert(digits.begin(), kDigits[number % base]);
    number /= base;
  } while (number != 0);
  return digits;
}

}  // namespace

std::u16string FormatWithText(std::u16string_view format, std::u16string_view text) {
  return Replace(format, u"%s", text);
}

std::u16string FormatWithDecimal(std::u16string_view format, std::uint64_t number) {
  return Replace(format, u"%d", Digits(number, 10));
}

std::u16string FormatWithHex(std::u16string_view format, std::uint64_t number) {
  return Replace(format, u"%x", Digits(number, 16));
}
