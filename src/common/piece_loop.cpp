#include "piece_loop.h"

#include "platform/console_stop.h"
#include "progress_meter.h"
#include "routine_steps.h"

bool RunPieceLoop(HANDLE source, HANDLE destination, HCRYPTKEY key, BYTE* buffer,
                  PieceCipher cipher, const PieceLoopTexts& texts, std::uint64_t length) {
  ProgressMeter progress(length);
  for (;;) {
    // A stop from the console ends the loop between pieces, unreported: the
    // front end says that the run was stopped.
    if (StopRequested()) {
      return false;
    }
    DWORD count = 0;
    if (!CheckStep(ReadFile(source, buffer, kPieceLength, &count, nullptr), texts.read_failed)) {
      return false;
    }
    const BOOL final = count < kPieceLength ? TRUE : FALSE;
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
