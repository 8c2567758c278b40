// The process's user as a security identifier: S-1-22-1-<uid>, as Samba names Unix users.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// The text form of the effective user's identifier, "S-1-22-1-<uid>".
std::string ProcessUserSidText();

// Nothing when it names no Unix user.
std::optional<uid_t> UserOfSidText(std::string_view text);
