#include "standard_streams.h"

#include "platform/file_names.h"

namespace {

bool IdentityOf(HANDLE file, BY_HANDLE_FILE_INFORMATION& information) {
  return GetFileInformationByHandle(file, &information) != FALSE;
}

bool IsUsable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

bool IsStandardHandle(const std::u16string& name, DWORD which) {
  HANDLE standard = GetStdHandle(which);
  BY_HANDLE_FILE_INFORMATION ours{};
  if (!IsUsable(standard) || !IdentityOf(standard, ours) ||
      (ours.nFileIndexHigh | ours.nFileIndexLow) == 0) {
    return false;
  }
  HANDLE named =
      CreateFileW(AsPlatformText(name), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION theirs{};
  const bool known = IdentityOf(named, theirs);
  CloseHandle(named);
  return known && theirs.dwVolumeSerialNumber == ours.dwVolumeSerialNumber &&
         theirs.nFileIndexHigh == ours.nFileIndexHigh && theirs.nFileIndexLow == ours.nFileIndexLow;
}

bool IsStandardOutput(const std::u16string& name) { return NamesStandardOutput(name); }

HANDLE DuplicateStandardHandle(DWORD which) {
  HANDLE standard = GetStdHandle(which);
  if (!IsUsable(standard)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &copy, 0, FALSE,
                      DUPLICATE_SAME_ACCESS) == FALSE) {
    return INVALID_HANDLE_VALUE;
  }
  return copy;
}
