// What a directory holds, to show that a run made or changed nothing there.
#pragma once

#include <set>
#include <string>

// Every entry below the directory, with its owner and mode.
std::set<std::string> TreeOf(const std::string& directory);
