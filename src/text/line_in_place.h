// The bytes that draw a line over itself on a terminal, and erase it, made in place.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

class LineInPlace {
 public:
  static constexpr std::size_t kLongest = 200;

  explicit LineInPlace(bool erase_sequence) : erase_sequence_(erase_sequence) {}

  // Cut one column short of the width: a line that reached the last column would wrap.
  std::string_view Draw(std::string_view text, std::size_t columns);

  // Nothing when none is shown.
  std::string_view Erase();

  bool Shown() const { return shown_length_ != 0; }

 private:
  void Append(std::string_view bytes);
  void AppendBlanks(std::size_t count);

  bool erase_sequence_;
  std::size_t shown_length_ = 0;
  std::array<char, kLongest * 2 + 8> bytes_{};
  std::size_t length_ = 0;
};
