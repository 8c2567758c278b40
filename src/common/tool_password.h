// The tools' password: the third argument (an empty one too), else the password channel's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "password_channel.h"

// password views the argument or from_channel, empty for none; false after a refusal, said.
bool TakeToolPassword(const std::vector<std::u16string>& arguments, Asking asking,
                      SecretFromDescriptor& from_channel, std::u16string_view& password);
