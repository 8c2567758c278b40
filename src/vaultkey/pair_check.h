// Whether the numbers of a pair brought in from outside work together, tried
// before the pair goes into the container: a pair whose private half does
// not undo its public half would wrap every later file for a key that
// nothing can unwrap.
#pragma once

#include <string>

#include "forms/secret_bytes.h"

// Wraps a new session key with the pair's public half and unwraps it with
// its private half, in a provider context of its own that keeps nothing.
// True when the key comes back whole; false after a report naming the file.
bool PairWorksTogether(const SecretBytes& private_key_blob, const std::u16string& file);
