#include "file_probes.h"

#include "platform/platform.h"
#include "standard_streams.h"
#include "steps/source_reads.h"

namespace {

// /dev/stdin as a pipe is read through the handle: a socket there cannot be opened by name.
HANDLE StreamOnStandardInput(const std::u16string& name) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE || GetFileType(input) != FILE_TYPE_PIPE ||
      !IsStandardHandle(name, STD_INPUT_HANDLE)) {
    return INVALID_HANDLE_VALUE;
  }
  return DuplicateStandardHandle(STD_INPUT_HANDLE);
}

}  // namespace

std::int64_t FileSizeByName(const std::u16string& name) {
  WIN32_FILE_ATTRIBUTE_DATA information{};
  if (GetFileAttributesExW(AsPlatformText(name), GetFileExInfoStandard, &information) == FALSE) {
    return 0;
  }
  const auto high = static_cast<std::uint64_t>(information.nFileSizeHigh);
  return static_cast<std::int64_t>((high << 32U) | information.nFileSizeLow);
}

void MeasureSource(const std::u16string& name, MeasuredSource& found) {
  if (HANDLE input = StreamOnStandardInput(name); input != INVALID_HANDLE_VALUE) {
    found.ReadFirstPiece(input);
    return;
  }
  HANDLE file =
      CreateFileW(AsPlatformText(name), FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    found.SetFileLength(0);
    return;
  }
  // Opened once: a second open could lose what the writer sent, or tell it that nobody reads.
  if (IsStream(file)) {
    found.ReadFirstPiece(file);
    return;
  }
  LARGE_INTEGER size{};
  const bool measured = GetFileSizeEx(file, &size) != FALSE;
  CloseHandle(file);
  found.SetFileLength(measured ? size.QuadPart : 0);
}
