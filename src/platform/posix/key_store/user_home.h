// The home directory of the user the process runs as.
#pragma once

#include <optional>
#include <string>

// $HOME when it is an absolute path; otherwise, as OpenSSH and glib take
// it, the home that the user database gives for the effective user (cron
// and some service managers start programs without HOME). Nothing when
// neither is an absolute path.
std::optional<std::string> UserHomeDirectory();
