// The line of a secret put together from single bytes, the same way for both
// back ends: up to the first line feed (not kept) or the end of input.
#pragma once

#include <cstddef>
#include <span>

#include "platform/secret_input.h"

enum class ByteRead { kByte, kEnd, kFailed };

// read(byte) gives the next byte, the end of input or a failure (whose code
// it keeps). Reads one byte at a time, so that nothing after the line feed
// is taken.
template <typename ReadByte>
SecretLine ReadLineOfBytes(ReadByte read, std::span<char> line, std::size_t& length) {
  length = 0;
  for (;;) {
    char byte = '\0';
    const ByteRead result = read(byte);
    if (result == ByteRead::kFailed) {
      return SecretLine::kReadFailed;
    }
    if (result == ByteRead::kEnd || byte == '\n') {
      return SecretLine::kRead;
    }
    if (length == line.size()) {
      return SecretLine::kTooLong;
    }
    line[length++] = byte;
  }
}
