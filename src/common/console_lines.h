// A message with its placeholder filled in, written to the console without
// allocating: a report must still go out when memory has run out.
#pragma once

#include "platform/console.h"
#include "text/text_format.h"

void WriteFilled(ConsoleStream stream, const FilledFormat& line);
