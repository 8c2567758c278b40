// The named temporary file that a new pair is written into where the file
// system has no unnamed files: `.exchange-key-<16 hex digits>.tmp` in the
// container. Its writer holds an open-file-description lock on it for its
// whole life, so a file of that name that no one holds locked is a dead
// run's, and can go.
#pragma once

#include <optional>
#include <string>

// A new temporary file's name in the directory, unguessable to others;
// nothing when no random bytes could be had.
std::optional<std::string> NewTemporaryKeyFileName(const std::string& directory);

// Takes the writer's lock on the open temporary file and checks that the
// name still stands for it (a store removing dead runs' files may have
// taken it between its making and the lock). False when it must be given
// up for a new one. Where the file system has no such locks, the file
// goes unlocked, and no store removes it.
bool HoldTemporaryKeyFile(int descriptor, const std::string& path);

// Removes the temporary files that dead runs left in the directory: only
// regular files of the user's with a temporary file's name, and only those
// on which no live writer holds its lock.
void RemoveDeadRunsTemporaryKeyFiles(const std::string& directory);
