// Strict DER read element by element: shortest lengths, and INTEGERs without a needless byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"

inline constexpr BYTE kInteger = 0x02;
inline constexpr BYTE kOctetString = 0x04;
inline constexpr BYTE kNull = 0x05;
inline constexpr BYTE kObjectIdentifier = 0x06;
inline constexpr BYTE kSequence = 0x30;

class DerReader {
 public:
  explicit DerReader(std::span<const BYTE> bytes) : rest_(bytes) {}

  bool AtEnd() const { return rest_.empty(); }
  bool NextIs(BYTE tag) const { return !rest_.empty() && rest_[0] == tag; }

  // The next element's content, which must have the tag.
  bool Take(BYTE tag, std::span<const BYTE>& content) {
    if (rest_.size() < 2 || rest_[0] != tag) {
      return false;
    }
    std::size_t length = rest_[1];
    std::size_t header = 2;
    if (length >= 0x80) {
      const std::size_t count = length & 0x7FU;
      if (count == 0 || count > kMostLengthBytes || rest_.size() < 2 + count || rest_[2] == 0) {
        return false;
      }
      length = 0;
      for (std::size_t n = 0; n < count; ++n) {
        length = (length << 8U) | rest_[2 + n];
      }
      if (length < 0x80) {
        return false;
      }
      header += count;
    }
    if (rest_.size() - header < length) {
      return false;
    }
    content = rest_.subspan(header, length);
    rest_ = rest_.subspan(header + length);
    return true;
  }

  // Most significant first, without the sign byte.
  bool TakeUnsigned(std::span<const BYTE>& digits) {
    std::span<const BYTE> content;
    if (!Take(kInteger, content) || content.empty() || (content[0] & 0x80U) != 0) {
      return false;
    }
    if (content.size() > 1 && content[0] == 0) {
      if ((content[1] & 0x80U) == 0) {
        return false;  // a zero byte that DER would leave out
      }
      content = content.subspan(1);
    }
    digits = content;
    return true;
  }

  bool TakeSmall(std::uint32_t& value) {
    std::span<const BYTE> digits;
    if (!TakeUnsigned(digits) || digits.size() > 4) {
      return false;
    }
    value = 0;
    for (const BYTE digit : digits) {
      value = (value << 8U) | digit;
    }
    return true;
  }

 private:
  static constexpr std::size_t kMostLengthBytes = 4;

  std::span<const BYTE> rest_;
};

// The content of the one SEQUENCE that the bytes are, with nothing after it.
inline bool TakeWholeSequence(std::span<const BYTE> der, std::span<const BYTE>& content) {
  DerReader outer(der);
  return outer.Take(kSequence, content) && outer.AtEnd();
}
