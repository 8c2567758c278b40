/*
 * Streams a source through a cipher to a destination, one buffer at a time, then flushes what was
 * written. Each turn checks for a stop, reads, compares the running total with the expected
 * length, ciphers in place and writes. The first failure ends the run with its report, and only a
 * fully streamed run reaches the flush.
 */
#include "steps/piece_loop.h"

#include "platform/console_stop.h"
#include "progress/progress_meter.h"
#include "steps/destination_writes.h"
#include "steps/routine_steps.h"
#include "steps/stable_storage.h"

namespace {

// More is never right, less only until the last piece.
DWORD CompareWithExpected(std::uint64_t read, BOOL final, ExpectedLength length) {
  if (!length.has_value()) {
    return ERROR_SUCCESS;
  }
  if (read > *length) {
    return ERROR_MORE_DATA;
  }
  return final != FALSE && read < *length ? ERROR_HANDLE_EOF : ERROR_SUCCESS;
}

RoutineOutcome StreamPieces(RoutineResources& held, PieceCipher cipher, const PieceLoopTexts& texts,
                            ExpectedLength length) {
  ProgressMeter progress(length, held.lines);
  HeldSource& source = held.source;
  BYTE* buffer = held.buffer;
  std::uint64_t read = 0;
  for (;;) {
    // Unreported: the front end says that the run was stopped.
    if (StopRequested()) {
      return RoutineOutcome::kStopped;
    }
    DWORD count = 0;
    if (!CheckStep(ReadSource(source, buffer, kPieceLength, &count), texts.read_failed)) {
      return RoutineOutcome::kFailed;
    }
    // A short read marks the end. A source of exactly 2000 bytes takes three turns: 1000, 1000,
    // then 0 bytes with final set.
    const BOOL final = count < kPieceLength ? TRUE : FALSE;
    read += count;
    if (const DWORD code = CompareWithExpected(read, final, length); code != ERROR_SUCCESS) {
      FailStep(texts.read_failed, code);
      return RoutineOutcome::kFailed;
    }
    // Checked once the last bytes are in but before they are written, so a changed source never
    // ends as a success.
    if (final != FALSE && SourceChangedInPlace(source)) {
      FailStep(texts.read_failed, ERROR_FILE_INVALID);
      return RoutineOutcome::kFailed;
    }
    // The cipher may change count, and the write uses the new value; read was summed above from
    // the bytes as they came in.
    if (!CheckStep(cipher(held.key, final, buffer, &count), texts.cipher_failed)) {
      return RoutineOutcome::kFailed;
    }
    if (!CheckStep(WriteToDestination(held.destination, buffer, count), texts.write_failed)) {
      return RoutineOutcome::kFailed;
    }
    if (final != FALSE) {
      return RoutineOutcome::kSucceeded;
    }
    progress.Count(count);
  }
}

}  // namespace

RoutineOutcome RunPieceLoop(RoutineResources& held, PieceCipher cipher, const PieceLoopTexts& texts,
                            ExpectedLength length) {
  const RoutineOutcome streamed = StreamPieces(held, cipher, texts, length);
  if (streamed != RoutineOutcome::kSucceeded) {
    return streamed;
  }
  return SucceededOrFailed(FlushDestination(held.destination, texts.write_failed));
}
