// vaultkey create: the default container and its pair, as a first key-blob run makes them.
#include "console_lines.h"
#include "exit_status.h"
#include "key_container_steps.h"
#include "platform/key_sizes.h"
#include "report_error.h"
#include "vaultkey_commands.h"

namespace {

constexpr std::u16string_view kCreated = u"A key-exchange pair has been created: ";
constexpr std::u16string_view kAlreadyThere =
    u"The default key container already holds a key-exchange pair: ";
constexpr std::u16string_view kNothingChanged = u"Nothing has been changed.\n";
constexpr std::u16string_view kCannotCreate = u"Could not create a key-exchange pair.\n";

}  // namespace

int CreatePair() {
  ProviderHandle provider;
  KeyHandle pair;
  const PairLookup lookup = OpenOrMakeContainer(provider, pair);
  if (lookup == PairLookup::kFailed) {
    return kExitFailed;
  }
  const bool made = lookup == PairLookup::kNone;
  if (made &&
      CryptGenKey(provider.Get(), AT_KEYEXCHANGE, kNewExchangePairFlags, pair.Out()) == FALSE) {
    ReportError(kCannotCreate, GetLastError());
    return kExitFailed;
  }
  if (!WriteFingerprint(ConsoleStream::Output, made ? kCreated : kAlreadyThere, pair)) {
    return kExitFailed;
  }
  if (!made) {
    WriteConsoleText(ConsoleStream::Output, kNothingChanged);
  }
  return kExitSuccess;
}
