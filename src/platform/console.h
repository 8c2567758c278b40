// The console as the tools use it; each call is made whole, as two threads may write.
#pragma once

#include <string_view>

enum class ConsoleStream { Output, Error };

// Writes a UTF-16 text: UTF-8 bytes to a stream, UTF-16 to a real console.
void WriteConsoleText(ConsoleStream stream, std::u16string_view text);

// Whether what is written to the stream goes to a terminal (a console).
bool ConsoleStreamIsTerminal(ConsoleStream stream);

// Writes a narrow text exactly as its bytes stand.
void WriteConsoleBytes(ConsoleStream stream, std::string_view bytes);

// Without echo from a terminal; otherwise one byte or the end of input.
void WaitForKeyPress();

// The progress line: one line on standard error, erased before anything else is written.

// False unless standard error and the stream of the lines are terminals: no file gets it.
bool StartProgressDisplay(ConsoleStream lines);

// Nothing is drawn outside the terminal's foreground, or once a write to it has failed.
void DrawProgressLine(std::string_view line);

void EraseProgressLine();
