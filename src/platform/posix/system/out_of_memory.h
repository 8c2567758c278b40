// Memory that runs out inside a call fails that call with E_OUTOFMEMORY, not the program.
#pragma once

#include <new>

#include "posix_api.h"
#include "system/error_codes.h"

template <typename Body>
BOOL FailingWhenMemoryRunsOut(const Body& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return FailWith(E_OUTOFMEMORY);
  }
}
