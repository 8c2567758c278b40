// The console as the tools use it: texts to standard output and standard
// error, and one key press read without echo. The writes and the progress
// line may be called from two threads (a notice of a slow step draws from
// one of its own): each call is made whole before the next one starts.
#pragma once

#include <string_view>

enum class ConsoleStream { Output, Error };

// Writes a UTF-16 text: UTF-8 bytes to a stream, UTF-16 to a real console.
void WriteConsoleText(ConsoleStream stream, std::u16string_view text);

// Whether what is written to the stream goes to a terminal (a console).
bool ConsoleStreamIsTerminal(ConsoleStream stream);

// Writes a narrow text exactly as its bytes stand.
void WriteConsoleBytes(ConsoleStream stream, std::string_view bytes);

// Waits for one key press, read without echo from a terminal; when standard
// input is not a terminal, reads one byte or the end of input.
void WaitForKeyPress();

// For a run whose destination is standard output itself: from now on every
// text meant for standard output goes to standard error, so that the
// destination holds the program's data alone. The progress line then needs
// standard error alone to be a terminal.
void MoveOutputToStandardError();

// The progress line of long work: one line on standard error, drawn over
// itself in place and erased before anything else is written. It is shown
// only while both standard output and standard error are terminals
// (consoles), or standard error alone once standard output has been moved
// there, so nothing of it reaches a file or a pipe.

// Starts showing progress; false when the streams are not terminals.
// Nothing else changes: a hang-up ends the run as it would without the
// line.
bool StartProgressDisplay();

// Draws the line (ASCII, no line break) in place of the one shown, cut to
// the terminal's width. Nothing is drawn while the program is not in the
// terminal's foreground, or once a write to the terminal has failed.
void DrawProgressLine(std::string_view line);

// Erases the line shown, if there is one. Every other write to the console
// does this first.
void EraseProgressLine();
