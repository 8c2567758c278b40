// The platform's part of the password channel: one line read from the
// descriptor that the user named for a secret, with the echo off where that
// descriptor is a terminal (on Windows, the console).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/platform.h"

enum class SecretInput {
  kReady,              // open, and one this platform can read a secret from
  kNotOpen,            // no such descriptor is open
  kOnlyStandardInput,  // this platform takes descriptor 0 alone
};

// Whether a secret can be read from the descriptor; terminal says whether
// it is a terminal (a console).
SecretInput OpenSecretInput(int descriptor, bool& terminal);

enum class SecretLine {
  kRead,        // the bytes before the first line feed, or before the end of input
  kTooLong,     // more bytes than line holds before a line feed
  kReadFailed,  // a read failed; code tells why
};

// Reads one line from the descriptor into line, one byte at a time, so that
// nothing after its line feed is taken from the descriptor; the line feed is
// not kept, and length gets the count of bytes. On a terminal the prompt is
// written to it first and the line is typed without echo (the terminal's
// settings are given back afterwards, and when a signal ends the program
// meanwhile); the line break that was not echoed is written after it.
SecretLine ReadSecretLine(int descriptor, std::u16string_view prompt, std::span<char> line,
                          std::size_t& length, DWORD& code);
