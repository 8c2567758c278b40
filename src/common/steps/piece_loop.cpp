#include "steps/piece_loop.h"

#include "platform/console_stop.h"
#include "progress/progress_meter.h"
#include "steps/routine_steps.h"

namespace {

// Whether what has been read so far agrees with the length expected: more
// is never right, less only until the last piece.
DWORD CompareWithExpected(std::uint64_t read, BOOL final, ExpectedLength length) {
  if (!length.has_value()) {
    return ERROR_SUCCESS;
  }
  if (read > *length) {
    return ERROR_MORE_DATA;
  }
  return final != FALSE && read < *length ? ERROR_HANDLE_EOF : ERROR_SUCCESS;
}

}  // namespace

bool RunPieceLoop(HeldSource& source, HANDLE destination, HCRYPTKEY key, BYTE* buffer,
                  PieceCipher cipher, const PieceLoopTexts& texts, ExpectedLength length) {
  ProgressMeter progress(length);
  std::uint64_t read = 0;
  for (;;) {
    // A stop from the console ends the loop between pieces, unreported: the
    // front end says that the run was stopped.
    if (StopRequested()) {
      return false;
    }
    DWORD count = 0;
    if (!CheckStep(ReadSource(source, buffer, kPieceLength, &count), texts.read_failed)) {
      return false;
    }
    const BOOL final = count < kPieceLength ? TRUE : FALSE;
    read += count;
    if (const DWORD code = CompareWithExpected(read, final, length); code != ERROR_SUCCESS) {
      return FailStep(texts.read_failed, code);
    }
    if (final != FALSE && SourceChangedInPlace(source)) {
      return FailStep(texts.read_failed, ERROR_FILE_INVALID);
    }
    if (!CheckStep(cipher(key, final, buffer, &count), texts.cipher_failed)) {
      return false;
    }
    DWORD written = 0;
    if (!CheckStep(WriteFile(destination, buffer, count, &written, nullptr), texts.write_failed)) {
      return false;
    }
    if (final != FALSE) {
      return true;
    }
    progress.Count(count);
  }
}
