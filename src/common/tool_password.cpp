/*
 * Settles where a tool's password comes from. An argument ends the search before the channel is
 * touched; otherwise the channel's outcome becomes a refusal, a view into from_channel or an empty
 * password that still counts as success.
 */
#include "tool_password.h"

#include "platform/entry.h"

namespace {

constexpr SecretWords kPasswordWords = {
    .name = u"password",
    .prompt = u"Password: ",
    .prompt_again = u"Password again: ",
    .when_empty =
        u"a password from VAULTPACK_PASSWORD_FD never means key-blob mode (for that, "
        u"unset it and give no password)",
    .nothing_done = u"nothing has been opened",
};

}  // namespace

bool TakeToolPassword(const std::vector<std::u16string>& arguments, Asking asking,
                      SecretFromDescriptor& from_channel, std::u16string_view& password) {
  if (arguments.size() > kPasswordAt) {
    password = arguments[kPasswordAt];
    return true;
  }
  switch (TakeChannelSecret(kPasswordWords, asking, IfVariableUnset::kNoSecret, from_channel)) {
    case ChannelOutcome::kRefused:
      return false;
    case ChannelOutcome::kTaken:
      // No copy is made, so from_channel must live as long as password is used.
      password = from_channel.View();
      return true;
    case ChannelOutcome::kNone:
      break;
  }
  password = {};
  return true;
}
