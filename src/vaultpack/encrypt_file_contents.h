// The encrypting tool's file routine.
#pragma once

#include <string>
#include <string_view>

#include "keying_mode.h"
#include "routine_outcome.h"

struct GuardFindings;

// Turns the source, as the front end found it, into a protected file at
// the destination, in the mode given (password mode with the password).
// True only when the last piece has been written.
RoutineOutcome EncryptFileContents(const std::u16string& source, const std::u16string& destination,
                                   KeyingMode mode, std::u16string_view password,
                                   const GuardFindings& found);
