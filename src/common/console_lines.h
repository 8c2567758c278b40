// The programs' messages, put together on the stack so that a report outlasts the memory.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/console.h"
#include "text/text_format.h"

void WriteLine(ConsoleStream stream, std::initializer_list<std::u16string_view> pieces);

// On a terminal the value's control characters show as '?', as ls shows them.
void WriteFilled(ConsoleStream stream, const FilledFormat& line,
                 std::initializer_list<std::u16string_view> after = {});
