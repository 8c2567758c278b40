#include "passphrase.h"

#include "forms/encrypted_key_file.h"

Passphrase TakePassphrase(std::u16string_view nothing_done, Asking asking) {
  const SecretWords words = {
      .name = u"passphrase",
      .prompt = u"Passphrase: ",
      .prompt_again = u"Passphrase again: ",
      .when_empty = u"an encrypted backup of the pair needs a passphrase",
      .nothing_done = nothing_done,
  };
  SecretFromDescriptor secret;
  Passphrase passphrase;
  passphrase.outcome =
      TakeChannelSecret(words, asking, IfVariableUnset::kAskStandardInputTerminal, secret);
  if (passphrase.outcome == ChannelOutcome::kTaken) {
    passphrase.bytes = PassphraseBytes(secret.View());
  }
  return passphrase;
}
