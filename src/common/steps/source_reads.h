// How the routines read their source. A file gives each read what was
// asked, less only at its end, and has a length that the front end
// measures beforehand. A stream (a pipe, a FIFO, a socket, a character
// device: what GetFileType calls a pipe or a character device) has no
// such length, and a read of it gives what its writer has sent so far; so
// a stream's reads are filled here up to the length asked, and a pipe
// whose writer has gone ends as a file does. A stream is opened once, by
// the front end's source guard, which reads its first piece before the
// destination is touched and hands the open handle and that piece to the
// routine: a second open could lose what the writer has sent, or tell the
// writer that nobody reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "platform/platform.h"

// The unit of streaming: what the piece loop reads, turns and writes at a
// time, and what the front end reads first of a stream.
inline constexpr DWORD kPieceLength = 1000;

// What the loop is to read from the source: the length that the front end
// measured before the run (less a header already read), or none for a
// stream, whose count nothing is then compared with.
using ExpectedLength = std::optional<std::uint64_t>;

// Whether an open source is a stream, whose length cannot be told
// beforehand.
bool IsStream(HANDLE source);

// The source as a routine holds it: the handle, which its clean-up closes,
// whether it is a stream, what of it the front end read before the run,
// which the next reads give first, and whether a stream has ended (a
// terminal, say, would otherwise wait for more after its end).
struct HeldSource {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool stream = false;
  std::span<const BYTE> read_before;
  bool ended = false;
  // A file's last write and last change before its first read
  // (NoteSourceTimes), none for a stream or a file that did not tell them.
  std::optional<std::pair<std::int64_t, std::int64_t>> times_before;
};

// Notes the source file's times, before anything is read from it.
void NoteSourceTimes(HeldSource& source);

// Whether another program wrote into the source file during the run, in
// place as well as at its end: either of its times has moved since they
// were noted (as tar finds a file changed as it read it). False for a
// source without noted times.
bool SourceChangedInPlace(const HeldSource& source);

// ReadFile for a routine's source: up to length bytes into data, fewer
// only at the source's end.
BOOL ReadSource(HeldSource& source, BYTE* data, DWORD length, DWORD* count);

// What the front end's source guard found: a file, measured and closed
// again, or a stream, kept open with its first piece read. A stream that
// the routine did not take over is closed when this goes.
class MeasuredSource {
 public:
  MeasuredSource() = default;
  MeasuredSource(const MeasuredSource&) = delete;
  MeasuredSource& operator=(const MeasuredSource&) = delete;
  ~MeasuredSource();

  // A file of the length measured (0 also for one that could not be).
  void SetFileLength(std::int64_t length);

  // A stream, opened by the guard: reads its first piece, and closes it
  // again when that gives nothing or fails.
  void KeepStream(HANDLE stream);

  // Whether the guard refuses the source as empty: a file of length 0, or
  // a stream whose first read gave no byte.
  bool Empty() const;

  // What the reads are held against: a file's length, none for a stream.
  ExpectedLength Length() const;

  // Hands a stream over to the routine, whose clean-up closes it, with
  // its first piece to be read first; false for a file, which the routine
  // opens itself.
  bool HandOver(HeldSource& source);

 private:
  std::uint64_t file_length_ = 0;
  bool stream_ = false;
  HANDLE stream_handle_ = INVALID_HANDLE_VALUE;
  std::array<BYTE, kPieceLength> first_piece_{};
  DWORD first_count_ = 0;
  bool ended_ = false;
};
