// The user the process runs as, in the platform's terms: a security
// identifier. The back end names a user by the identifier that Samba and
// others give Unix users, S-1-22-1-<uid>, for the effective uid.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// The text form of the effective user's identifier, "S-1-22-1-<uid>".
std::string ProcessUserSidText();

// The uid of a user named by an identifier's text form, or nothing when it
// names no Unix user.
std::optional<uid_t> UserOfSidText(std::string_view text);
