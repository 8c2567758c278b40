// Lossless UTF-8 both ways: every byte string and every encoded UTF-16 text comes back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/utf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = DecodeUtf8Lossless(bytes);
  // One unit at most for each byte: escapes take one, characters fewer.
  Check(text.size() <= bytes.size());
  Check(EncodeUtf8Lossless(text) == bytes);

  // The same input as UTF-16 units, lone surrogates and all.
  std::u16string units(size / 2, u'\0');
  for (std::size_t n = 0; n < units.size(); ++n) {
    units[n] = static_cast<char16_t>(data[2 * n] | (data[2 * n + 1] << 8U));
  }
  const std::string encoded = EncodeUtf8Lossless(units);
  Check(EncodeUtf8Lossless(DecodeUtf8Lossless(encoded)) == encoded);
  return 0;
}
