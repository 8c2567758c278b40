// Destinations another user may have planted in a folder such as /tmp: refused, and said why.
#pragma once

#include <string>

#include "platform/platform.h"

// True when refused, said on standard error.
bool RefusePlantedName(const std::u16string& name);

// After a failed open: true when the code was the rule of planted names and it was said.
bool RefusePlantedAfterOpen(const std::u16string& name, DWORD code);
