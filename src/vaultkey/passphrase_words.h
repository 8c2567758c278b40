// How vaultkey's texts name the passphrase of a pair's backup, which comes
// through the password channel (VAULTPACK_PASSWORD_FD, or the terminal).
#pragma once

#include <string_view>

#include "password_channel.h"

// The words of the channel's texts for a command whose refusal leaves
// nothing_done ("nothing has been written").
constexpr SecretWords PassphraseWords(std::u16string_view nothing_done) {
  return {
      .name = u"passphrase",
      .prompt = u"Passphrase: ",
      .prompt_again = u"Passphrase again: ",
      .when_empty = u"an encrypted backup of the pair needs a passphrase",
      .nothing_done = nothing_done,
  };
}
