// vaultkey show: the pair's size and fingerprint, one line.
#include "key_container_steps.h"
#include "tool_profile.h"
#include "vaultkey_commands.h"

int ShowPair() {
  ProviderHandle provider;
  KeyHandle pair;
  if (!OpenExistingPair(provider, pair)) {
    return kExitFailed;
  }
  const std::optional<std::u16string> line = FingerprintLine(pair);
  if (!line.has_value()) {
    return kExitFailed;
  }
  Say(ConsoleStream::Output, *line + u"\n");
  return kExitSuccess;
}
