// The trial of a pair brought in, before it goes into the container.
#pragma once

#include <string>

#include "forms/secret_bytes.h"

// A session key wrapped with the public half must come back through the private half, in a
// provider that keeps nothing; false after a report naming the file.
bool PairWorksTogether(const SecretBytes& private_key_blob, const std::u16string& file);
