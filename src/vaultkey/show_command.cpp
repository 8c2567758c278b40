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
  const std::optional<std::u16string> line = FingerprintLine(pair);
  if (!line.has_value()) {
    return kExitFailed;
  }
  WriteLine(ConsoleStream::Output, {*line, u"\n"});
  return kExitSuccess;
}
