// The seam: the platform calls the tools make, by the platform's names; Linux has its own back end.
#pragma once

#include <string>

#if defined(_WIN32)
#include "win32/win32_api.h"
#else
#include "posix/posix_api.h"
#endif

inline LPCWSTR AsPlatformText(const std::u16string& text) {
  return reinterpret_cast<LPCWSTR>(text.c_str());
}
