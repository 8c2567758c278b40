// The streaming loop of both tools: 1000-byte pieces read, turned in place and written.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "routine_outcome.h"
#include "steps/routine_steps.h"

struct PieceLoopTexts {
  std::u16string_view read_failed;
  std::u16string_view cipher_failed;
  std::u16string_view write_failed;
};

// (key, final piece, buffer, in-out count).
using PieceCipher = BOOL (*)(HCRYPTKEY key, BOOL final, BYTE* data, DWORD* count);

// Then flushes. A source that gives less than length fails with ERROR_HANDLE_EOF, more with
// ERROR_MORE_DATA, one written into in place with ERROR_FILE_INVALID; a stop ends it between
// pieces.
RoutineOutcome RunPieceLoop(RoutineResources& held, PieceCipher cipher, const PieceLoopTexts& texts,
                            ExpectedLength length);
