// The console as the tools use it: texts to standard output and standard
// error, and one key press read without echo.
#pragma once

#include <string_view>

enum class ConsoleStream { Output, Error };

// Writes a UTF-16 text: UTF-8 bytes to a stream, UTF-16 to a real console.
void WriteConsoleText(ConsoleStream stream, std::u16string_view text);

// Writes a narrow text exactly as its bytes stand.
void WriteConsoleBytes(ConsoleStream stream, std::string_view bytes);

// Waits for one key press, read without echo from a terminal; when standard
// input is not a terminal, reads one byte or the end of input.
void WaitForKeyPress();
