// The one way every step reports a failure.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "text/text_format.h"

// The common line, the message and the code in hexadecimal, to standard error; allocates nothing.
void ReportError(std::u16string_view message, DWORD code);

void ReportError(const FilledFormat& message, DWORD code);
