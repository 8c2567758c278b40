// How the provider's calls answer for the caller's output buffer, as the platform does.
#pragma once

#include <cstddef>
#include <optional>

#include "posix_api.h"
#include "system/error_codes.h"

// Without a buffer, TRUE with the length needed; with one too small, ERROR_MORE_DATA with it;
// nothing when needed bytes fit.
inline std::optional<BOOL> AnswerForBuffer(const void* data, DWORD* length, std::size_t needed) {
  if (data != nullptr && *length >= needed) {
    return std::nullopt;
  }
  const bool length_asked = data == nullptr;
  *length = static_cast<DWORD>(needed);
  return length_asked ? TRUE : FailWith(ERROR_MORE_DATA);
}
