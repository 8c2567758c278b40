/*
 * Turns a UTF-16 name into UTF-8 in the object's own buffer, with the last byte kept back for the
 * terminator; a partly encoded name is refused.
 */
#include "native_path.h"

#include <span>
#include <string_view>

#include "error_codes.h"
#include "text/utf_text.h"

bool NativePath::Take(LPCWSTR name) {
  const std::u16string_view text(name);
  if (text.empty()) {
    return FailWith(ERROR_PATH_NOT_FOUND) != FALSE;
  }
  std::size_t length = 0;
  const std::size_t taken =
      EncodeUtf8LosslessInto(text, std::span<char>(bytes_.data(), bytes_.size() - 1), length);
  if (taken != text.size()) {
    return FailWith(ERROR_FILENAME_EXCED_RANGE) != FALSE;
  }
  bytes_.at(length) = '\0';
  return true;
}
