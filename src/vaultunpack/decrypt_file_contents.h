// The decrypting tool's file routine.
#pragma once

#include <string>
#include <string_view>

#include "keying_mode.h"
#include "routine_outcome.h"

struct GuardFindings;

// Restores the plaintext of a protected file, as the front end found it,
// to the destination, in the mode given: with the password in password
// mode, through the key-blob header in key-blob mode. True only when the
// last piece has been written.
RoutineOutcome DecryptFileContents(const std::u16string& source, const std::u16string& destination,
                                   KeyingMode mode, std::u16string_view password,
                                   const GuardFindings& found);
