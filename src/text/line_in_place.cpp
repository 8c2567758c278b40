#include "text/line_in_place.h"

#include <algorithm>

namespace {

constexpr std::string_view kEraseToEndOfLine = "\x1b[K";

}  // namespace

std::string_view LineInPlace::Draw(std::string_view text, std::size_t columns) {
  const std::size_t room = std::min(columns == 0 ? 0 : columns - 1, kLongest);
  text = text.substr(0, std::min(text.size(), room));
  length_ = 0;
  Append("\r");
  Append(text);
  if (erase_sequence_) {
    Append(kEraseToEndOfLine);
  } else if (shown_length_ > text.size()) {
    AppendBlanks(shown_length_ - text.size());
  }
  // Beyond the text the row is blank now.
  shown_length_ = text.size();
  return {bytes_.data(), length_};
}

std::string_view LineInPlace::Erase() {
  length_ = 0;
  if (shown_length_ != 0) {
    Append("\r");
    if (erase_sequence_) {
      Append(kEraseToEndOfLine);
    } else {
      AppendBlanks(shown_length_);
      Append("\r");
    }
    shown_length_ = 0;
  }
  return {bytes_.data(), length_};
}

void LineInPlace::Append(std::string_view bytes) {
  length_ += bytes.copy(bytes_.data() + length_, std::min(bytes.size(), bytes_.size() - length_));
}

void LineInPlace::AppendBlanks(std::size_t count) {
  count = std::min(count, bytes_.size() - length_);
  std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(length_), count, ' ');
  length_ += count;
}
