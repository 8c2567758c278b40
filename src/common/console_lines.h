// The one way the programs write their messages to the console: a line put
// together from its pieces, or a format with its placeholder filled in,
// without allocating, so that a report still goes out when memory has run
// out.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/console.h"
#include "text/text_format.h"

// Writes the pieces one after the other as one line.
void WriteLine(ConsoleStream stream, std::initializer_list<std::u16string_view> pieces);

// Writes the format with its placeholder filled in, and then the pieces
// after it, as one line. The value is a name as the user gave it (a file's,
// most often): on a terminal its control characters show as '?', as ls
// shows them, so that a name cannot drive the terminal; a stream that is
// not a terminal gets every unit as it is.
void WriteFilled(ConsoleStream stream, const FilledFormat& line,
                 std::initializer_list<std::u16string_view> after = {});
