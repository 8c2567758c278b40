// The password a tool runs with: the third argument when there is one (an
// empty one too), otherwise the password channel's, when
// VAULTPACK_PASSWORD_FD is set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "password_channel.h"

// Sets password, a view of the argument or of from_channel, which holds
// what the channel gave; empty for none. False after a refusal, said on
// standard error: the run must open nothing.
bool TakeToolPassword(const std::vector<std::u16string>& arguments, Asking asking,
                      SecretFromDescriptor& from_channel, std::u16string_view& password);
