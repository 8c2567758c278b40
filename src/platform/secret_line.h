// A secret's line put together from single bytes, the same for both back ends.
#pragma once

#include <cstddef>
#include <span>

#include "platform/secret_input.h"

enum class ByteRead { kByte, kEnd, kFailed };

// read(byte) gives a byte, the end or a failure; a byte at a time, so nothing after LF is taken.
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
