// Memory that runs out inside one of the layer's calls fails that call with
// E_OUTOFMEMORY, at the step that made it, instead of ending the program.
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
