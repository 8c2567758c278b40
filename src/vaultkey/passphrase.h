// The passphrase of a pair's backup, which comes through the password
// channel (VAULTPACK_PASSWORD_FD, or the terminal on standard input).
#pragma once

#include <string_view>

#include "forms/secret_bytes.h"
#include "password_channel.h"

struct Passphrase {
  ChannelOutcome outcome = ChannelOutcome::kNone;  // kRefused has been said, kNone has not
  SecretBytes bytes;                               // kTaken: its UTF-8 bytes
};

// Asks for the passphrase of a command whose refusal leaves nothing_done
// ("nothing has been written").
Passphrase TakePassphrase(std::u16string_view nothing_done, Asking asking);
