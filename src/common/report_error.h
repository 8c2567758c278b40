// The one way every step reports a failure.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "text/text_format.h"

// Writes the three-line error report to standard error: the common first
// line, the message and a line break, and the code in hexadecimal.
// Allocates nothing, so that it still works when memory has run out.
void ReportError(std::u16string_view message, DWORD code);

// The same with a message whose placeholder is filled in.
void ReportError(const FilledFormat& message, DWORD code);
