// vaultkey show: the pair's size and fingerprint, one line.
#include "console_lines.h"
#include "exit_status.h"
#include "key_container_steps.h"
#include "vaultkey_commands.h"

int ShowPair() {
  ProviderHandle provider;
  KeyHandle pair;
  if (!OpenExistingPair(provider, pair)) {
    return kExitFailed;
  }
  return WriteFingerprint(ConsoleStream::Output, {}, pair) ? kExitSuccess : kExitFailed;
}
