// DER written into a buffer sized beforehand, lengths in their shortest form.
#pragma once

#include <cstddef>
#include <span>

#include "platform/platform.h"

// The bytes of a length's own encoding.
inline std::size_t DerLengthOfLength(std::size_t length) {
  std::size_t count = 1;
  for (std::size_t rest = length; length >= 0x80 && rest > 0; rest >>= 8U) {
    ++count;
  }
  return count;
}

// The whole size of an element with that much content.
inline std::size_t DerElement(std::size_t content) {
  return 1 + DerLengthOfLength(content) + content;
}

class DerOut {
 public:
  explicit DerOut(BYTE* at) : at_(at) {}

  void Header(BYTE tag, std::size_t content) {
    Put(tag);
    if (content < 0x80) {
      Put(static_cast<BYTE>(content));
      return;
    }
    const std::size_t count = DerLengthOfLength(content) - 1;
    Put(static_cast<BYTE>(0x80U | count));
    for (std::size_t n = count; n > 0; --n) {
      Put(static_cast<BYTE>(content >> (8 * (n - 1))));
    }
  }

  // A whole element: its header and its content.
  void Element(BYTE tag, std::span<const BYTE> content) {
    Header(tag, content.size());
    Bytes(content);
  }

  void Bytes(std::span<const BYTE> bytes) {
    for (const BYTE byte : bytes) {
      Put(byte);
    }
  }

  void Put(BYTE byte) { *at_++ = byte; }

 private:
  BYTE* at_;
};
