// The passphrase of a pair's backup, through the password channel or the terminal.
#pragma once

#include <string_view>

#include "forms/secret_bytes.h"
#include "password_channel.h"

struct Passphrase {
  ChannelOutcome outcome = ChannelOutcome::kNone;  // kRefused has been said, kNone has not
  SecretBytes bytes;                               // kTaken: its UTF-8 bytes
};

// nothing_done: what a refusal leaves ("nothing has been written").
Passphrase TakePassphrase(std::u16string_view nothing_done, Asking asking);
