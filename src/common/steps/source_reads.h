// How the routines read their source, a file or a stream (a pipe, a FIFO, a socket, a device).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "platform/platform.h"

// What the piece loop turns at a time, and what the front end reads first of a stream.
inline constexpr DWORD kPieceLength = 1000;

// What the loop is to read (less a header already read); none for a stream.
using ExpectedLength = std::optional<std::uint64_t>;

// What GetFileType calls a pipe or a character device: no length to tell beforehand.
bool IsStream(HANDLE source);

// The source as a routine holds it; the clean-up closes the handle.
struct HeldSource {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool stream = false;
  // What the front end read, which the next reads give first.
  std::span<const BYTE> read_before;
  // A terminal would otherwise wait for more after its end.
  bool ended = false;
  // A file's last write and change before its first read; none for a stream.
  std::optional<std::pair<std::int64_t, std::int64_t>> times_before;
};

void NoteSourceTimes(HeldSource& source);

// Either noted time has moved, as tar finds a file changed as it read it.
bool SourceChangedInPlace(const HeldSource& source);

// Fills the buffer from a stream as from a file: fewer bytes only at the end.
BOOL ReadSource(HeldSource& source, BYTE* data, DWORD length, DWORD* count);

// What the source guard found; a stream the routine did not take is closed when it goes.
class MeasuredSource {
 public:
  MeasuredSource() = default;
  MeasuredSource(const MeasuredSource&) = delete;
  MeasuredSource& operator=(const MeasuredSource&) = delete;
  ~MeasuredSource();

  void SetFileLength(std::int64_t length);

  // Closes the stream again when its first read gives nothing or fails.
  void ReadFirstPiece(HANDLE stream);

  // A file of length 0, or a stream whose first read gave no byte.
  bool Empty() const;

  ExpectedLength Length() const;

  // None for a file, which the routine opens itself.
  std::optional<HeldSource> TakeStream();

 private:
  std::uint64_t file_length_ = 0;
  bool stream_ = false;
  HANDLE stream_handle_ = INVALID_HANDLE_VALUE;
  std::array<BYTE, kPieceLength> first_piece_{};
  DWORD first_count_ = 0;
  bool ended_ = false;
};
