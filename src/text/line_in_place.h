// A line drawn over itself in place on a terminal: the bytes that draw a
// new text over the one shown, and those that erase it again. Each drawing
// starts with a carriage return and ends with the erase-to-end-of-line
// sequence, or, on a terminal without it, blanks over what is left of a
// longer text before. Put together in place, without allocating.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

class LineInPlace {
 public:
  static constexpr std::size_t kLongest = 200;

  explicit LineInPlace(bool erase_sequence) : erase_sequence_(erase_sequence) {}

  // The bytes that draw text (ASCII, no line break) in place of the one
  // shown, cut one column short of the terminal's width: a text that
  // reached the last column would wrap, and the carriage return would no
  // longer find its start.
  std::string_view Draw(std::string_view text, std::size_t columns);

  // The bytes that erase the text shown, leaving the cursor at the start of
  // its row; nothing when none is shown.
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
