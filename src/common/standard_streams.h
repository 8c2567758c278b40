// Names that stand for the process's own standard input or output, and
// handles of a routine's own for those. A name that is standard output
// is where the user chose to send a program's data (/dev/stdout into a
// pipe): the data goes through that handle and every line of the
// program's own to standard error. It is known by its name alone, never
// by what a name leads to: a link that another user planted to
// /dev/stdout would otherwise send the data into the user's terminal or
// log. A stream on standard input is read through that handle (a socket
// cannot even be opened by its name).
#pragma once

#include <string>

#include "platform/platform.h"

// Whether the name is the same file (volume and file number) as the
// standard handle (STD_INPUT_HANDLE or STD_OUTPUT_HANDLE). The name is
// opened for its attributes alone, so that nothing is read or written and
// a FIFO is not opened as one.
bool IsStandardHandle(const std::u16string& name, DWORD which);

// Whether the name is the platform's name of standard output
// (NamesStandardOutput).
bool IsStandardOutput(const std::u16string& name);

// A handle of the caller's own for what the standard handle stands for,
// which the caller closes while the standard handle stays as it is;
// INVALID_HANDLE_VALUE, with the last error set, when there is none.
HANDLE DuplicateStandardHandle(DWORD which);
