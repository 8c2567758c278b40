// The platform's part of the password channel: a line from a descriptor, echo off on a terminal.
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

SecretInput OpenSecretInput(int descriptor, bool& terminal);

enum class SecretLine {
  kRead,        // the bytes before the first line feed, or before the end of input
  kTooLong,     // more bytes than line holds before a line feed
  kReadFailed,  // a read failed; code tells why
};

// A byte at a time, so nothing after LF is taken; a terminal gets the prompt, with echo off.
SecretLine ReadSecretLine(int descriptor, std::u16string_view prompt, std::span<char> line,
                          std::size_t& length, DWORD& code);
