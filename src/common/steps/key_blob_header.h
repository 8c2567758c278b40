// The head of a key-blob file: the blob's length N, four bytes least significant first.
#pragma once

#include <array>

#include "platform/platform.h"

inline constexpr DWORD kKeyBlobLengthBytes = 4;

using KeyBlobLength = std::array<BYTE, kKeyBlobLengthBytes>;

inline KeyBlobLength KeyBlobLengthBytes(DWORD length) {
  return {static_cast<BYTE>(length), static_cast<BYTE>(length >> 8U),
          static_cast<BYTE>(length >> 16U), static_cast<BYTE>(length >> 24U)};
}

inline DWORD KeyBlobLengthOf(const KeyBlobLength& bytes) {
  return static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8U) |
         (static_cast<DWORD>(bytes[2]) << 16U) | (static_cast<DWORD>(bytes[3]) << 24U);
}
