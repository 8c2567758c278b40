/*
 * Reads a source that is either a file or a stream and makes both look alike to the reader.
 * MeasuredSource reads a stream's first piece to learn whether it is empty, then TakeStream passes
 * handle and piece on as a HeldSource. ReadSource gives out that piece before it reads more from
 * the handle. For files, the times noted at the start are compared again at the end.
 */
#include "steps/source_reads.h"

#include <algorithm>

namespace {

// A pipe whose writer closed or disconnected ends as a read of 0 bytes does.
bool EndsThePipe(DWORD code) {
  return code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED;
}

// One read of a pipe may give less than asked, so it reads on until the buffer is full or the end
// comes. count enters as the number of bytes already in data.
BOOL FillFromStream(HeldSource& source, BYTE* data, DWORD length, DWORD& count) {
  while (count < length && !source.ended) {
    DWORD got = 0;
    if (ReadFile(source.handle, data + count, length - count, &got, nullptr) == FALSE) {
      if (!EndsThePipe(GetLastError())) {
        return FALSE;
      }
      // A closed pipe becomes a read of 0 bytes, so the bytes gathered so far still count as a
      // success.
      got = 0;
    }
    source.ended = got == 0;
    count += got;
  }
  return TRUE;
}

std::optional<std::pair<std::int64_t, std::int64_t>> TimesOf(HANDLE file) {
  FILE_BASIC_INFO information{};
  if (GetFileInformationByHandleEx(file, FileBasicInfo, &information, sizeof information) ==
      FALSE) {
    return std::nullopt;
  }
  return std::pair{static_cast<std::int64_t>(information.LastWriteTime.QuadPart),
                   static_cast<std::int64_t>(information.ChangeTime.QuadPart)};
}

}  // namespace

void NoteSourceTimes(HeldSource& source) {
  if (!IsStream(source.handle)) {
    source.times_before = TimesOf(source.handle);
  }
}

bool SourceChangedInPlace(const HeldSource& source) {
  // Without noted times the answer is false. If the times cannot be read now, the empty result
  // differs from the noted one and counts as a change.
  return source.times_before.has_value() && TimesOf(source.handle) != source.times_before;
}

bool IsStream(HANDLE source) {
  const DWORD type = GetFileType(source);
  return type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

BOOL ReadSource(HeldSource& source, BYTE* data, DWORD length, DWORD* count) {
  if (!source.stream) {
    return ReadFile(source.handle, data, length, count, nullptr);
  }
  // With 1000 bytes read before, a first read of 4 leaves 996; a next read of 1000 copies those
  // and asks the stream for 4 more.
  const auto given = static_cast<DWORD>(std::min<std::size_t>(length, source.read_before.size()));
  std::copy_n(source.read_before.begin(), given, data);
  source.read_before = source.read_before.subspan(given);
  *count = given;
  return FillFromStream(source, data, length, *count);
}

MeasuredSource::~MeasuredSource() {
  if (stream_handle_ != INVALID_HANDLE_VALUE) {
    CloseHandle(stream_handle_);
  }
}

void MeasuredSource::SetFileLength(std::int64_t length) {
  // A negative length becomes 0; the cast alone would turn -1 into the largest 64-bit value.
  file_length_ = length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

void MeasuredSource::ReadFirstPiece(HANDLE stream) {
  // Set before the read, so that after a failure too Empty goes by first_count_, still 0, and not
  // by the file length.
  stream_ = true;
  HeldSource reading;
  reading.handle = stream;
  reading.stream = true;
  DWORD count = 0;
  if (ReadSource(reading, first_piece_.data(), kPieceLength, &count) == FALSE || count == 0) {
    CloseHandle(stream);
    return;
  }
  stream_handle_ = stream;
  first_count_ = count;
  ended_ = reading.ended;
}

bool MeasuredSource::Empty() const { return stream_ ? first_count_ == 0 : file_length_ == 0; }

ExpectedLength MeasuredSource::Length() const {
  return stream_ ? ExpectedLength() : ExpectedLength(file_length_);
}

std::optional<HeldSource> MeasuredSource::TakeStream() {
  if (!stream_) {
    return std::nullopt;
  }
  HeldSource source;
  source.handle = stream_handle_;
  source.stream = true;
  // A view into this object's own array: the MeasuredSource must outlive the reads of the
  // HeldSource.
  source.read_before = std::span<const BYTE>(first_piece_.data(), first_count_);
  source.ended = ended_;
  // The handle now belongs to the caller, and the destructor leaves it alone. Take the stream
  // once: a second call would give an invalid handle.
  stream_handle_ = INVALID_HANDLE_VALUE;
  return source;
}
