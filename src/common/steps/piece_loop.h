// The streaming loop of both tools: pieces of 1000 bytes read, enciphered or
// deciphered in place, and written, until a short read marks the last one.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "routine_outcome.h"
#include "steps/routine_steps.h"

// The failure texts of the loop's three operations.
struct PieceLoopTexts {
  std::u16string_view read_failed;
  std::u16string_view cipher_failed;
  std::u16string_view write_failed;
};

// Turns one piece in place: (key, final flag, buffer, in-out count).
using PieceCipher = BOOL (*)(HCRYPTKEY key, BOOL final, BYTE* data, DWORD* count);

// Streams the held source to the held destination through the held buffer
// (at least kPieceLength bytes) and flushes it after the last write. length
// is what is left of the source, none for a stream: a source that gives
// fewer bytes fails the read with ERROR_HANDLE_EOF, more with
// ERROR_MORE_DATA, and one written into in place (SourceChangedInPlace)
// with ERROR_FILE_INVALID. A stop from the console ends it between pieces.
RoutineOutcome RunPieceLoop(RoutineResources& held, PieceCipher cipher, const PieceLoopTexts& texts,
                            ExpectedLength length);
