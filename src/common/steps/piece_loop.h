// The streaming loop of both tools: pieces of 1000 bytes read, enciphered or
// deciphered in place, and written, until a short read marks the last one.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "steps/source_reads.h"

// The failure texts of the loop's three operations.
struct PieceLoopTexts {
  std::u16string_view read_failed;
  std::u16string_view cipher_failed;
  std::u16string_view write_failed;
};

// Turns one piece in place: (key, final flag, buffer, in-out count).
using PieceCipher = BOOL (*)(HCRYPTKEY key, BOOL final, BYTE* data, DWORD* count);

// Streams the source to the destination through the buffer, which holds at
// least kPieceLength bytes; length is what is left of the source to stream
// (also for the progress line on a terminal), none for a stream. A source that gives fewer
// bytes than that (it shrank during the run) fails the read with
// ERROR_HANDLE_EOF, one that gives more (it grew) with ERROR_MORE_DATA, and
// a file that another program wrote into in place (SourceChangedInPlace,
// looked at once the last piece is read) with ERROR_FILE_INVALID, so that
// a run never ends as if a changed source were done. True only when
// the last piece has been written; a stop from the console ends it between
// pieces, false and unreported.
bool RunPieceLoop(HeldSource& source, HANDLE destination, HCRYPTKEY key, BYTE* buffer,
                  PieceCipher cipher, const PieceLoopTexts& texts, ExpectedLength length);
