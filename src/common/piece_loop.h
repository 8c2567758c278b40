// The streaming loop of both tools: pieces of 1000 bytes read, enciphered or
// deciphered in place, and written, until a short read marks the last one.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

inline constexpr DWORD kPieceLength = 1000;

// The failure texts of the loop's three operations.
struct PieceLoopTexts {
  std::u16string_view read_failed;
  std::u16string_view cipher_failed;
  std::u16string_view write_failed;
};

// Turns one piece in place: (key, final flag, buffer, in-out count).
using PieceCipher = BOOL (*)(HCRYPTKEY key, BOOL final, BYTE* data, DWORD* count);

// Streams the source to the destination through the buffer, which holds at
// least kPieceLength bytes; length is what is left of the source to stream,
// for the progress line on a terminal. True only when the last piece has
// been written; a stop from the console ends it between pieces, false and
// unreported.
bool RunPieceLoop(HANDLE source, HANDLE destination, HCRYPTKEY key, BYTE* buffer,
                  PieceCipher cipher, const PieceLoopTexts& texts, std::uint64_t length);
