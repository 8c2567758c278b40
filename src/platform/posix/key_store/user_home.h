// The home of the user the process runs as.
#pragma once

#include <optional>
#include <string>

// An absolute $HOME, else the user database's, as OpenSSH and glib take it (cron may set no HOME).
std::optional<std::string> UserHomeDirectory();
