// The seam between the tools and the platform: the file, error and
// cryptographic calls the tools make, under the platform's own names. On
// Windows they are the platform's; elsewhere our own back end provides them.
#pragma once

#include <string>

#if defined(_WIN32)
#include "win32/win32_api.h"
#else
#include "posix/posix_api.h"
#endif

// A UTF-16 text as the platform's wide-text pointer.
inline LPCWSTR AsPlatformText(const std::u16string& text) {
  return reinterpret_cast<LPCWSTR>(text.c_str());
}
