// The locked .exchange-key-<hex>.tmp where a file system has no unnamed files; unlocked means dead.
#pragma once

#include <optional>
#include <string>

// Unguessable to others; nothing when no random bytes could be had.
std::optional<std::string> NewTemporaryKeyFileName(const std::string& directory);

// Locks it and checks the name still stands for it (a store may have removed it); false: give up.
bool HoldTemporaryKeyFile(int descriptor, const std::string& path);

// Only the user's regular files of such a name that no live writer holds locked.
void RemoveDeadRunsTemporaryKeyFiles(const std::string& directory);
