#include "system/native_path.h"

#include <unistd.h>

#include <cstdio>
#include <span>
#include <string_view>

#include "text/utf_text.h"

DWORD NativePath::Take(LPCWSTR name) {
  const std::u16string_view text(name);
  if (text.empty()) {
    return ERROR_PATH_NOT_FOUND;
  }
  std::size_t length = 0;
  const std::size_t taken =
      EncodeUtf8LosslessInto(text, std::span<char>(bytes_.data(), bytes_.size() - 1), length);
  if (taken != text.size()) {
    return ERROR_FILENAME_EXCED_RANGE;
  }
  bytes_.at(length) = '\0';
  return ERROR_SUCCESS;
}

bool FolderOfPath(const char* path, std::array<char, PATH_MAX>& folder) {
  const std::string_view name(path);
  const std::size_t slash = name.find_last_of('/');
  if (slash == std::string_view::npos) {
    folder = {'.'};
    return true;
  }
  const std::size_t length = slash == 0 ? 1 : slash;
  if (length >= folder.size()) {
    return false;
  }
  name.copy(folder.data(), length);
  folder.at(length) = '\0';
  return true;
}

bool PathOfDescriptor(int descriptor, std::array<char, PATH_MAX>& path) {
  std::array<char, 32> link{};
  std::snprintf(link.data(), link.size(), "/proc/self/fd/%d", descriptor);
  const ssize_t length = readlink(link.data(), path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size() || path[0] != '/') {
    return false;
  }
  path.at(static_cast<std::size_t>(length)) = '\0';
  return true;
}
