/*
 * Measures a file by name, opening a source for reading but asking only the attributes of a
 * destination. Failure gives 0, the same as an empty file.
 */
#include "measure_file_length.h"

#include "platform/platform.h"

namespace {

std::int64_t MeasureOpenedSource(const std::u16string& name) {
  // Sharing writes lets a source that another program holds open for writing be measured.
  HANDLE file =
      CreateFileW(AsPlatformText(name), FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return 0;
  }
  LARGE_INTEGER size{};
  const bool measured = GetFileSizeEx(file, &size) != FALSE;
  CloseHandle(file);
  return measured ? size.QuadPart : 0;
}

std::int64_t MeasureUnopenedDestination(const std::u16string& name) {
  WIN32_FILE_ATTRIBUTE_DATA information{};
  if (GetFileAttributesExW(AsPlatformText(name), GetFileExInfoStandard, &information) == FALSE) {
    return 0;
  }
  // Widened before the shift, which would be undefined on 32 bits: high 1 and low 5 give
  // 4294967301.
  const auto high = static_cast<std::uint64_t>(information.nFileSizeHigh);
  return static_cast<std::int64_t>((high << 32U) | information.nFileSizeLow);
}

}  // namespace

std::int64_t MeasureFileLength(const std::u16string& name, ProbeForm form) {
  return form == ProbeForm::Source ? MeasureOpenedSource(name) : MeasureUnopenedDestination(name);
}
