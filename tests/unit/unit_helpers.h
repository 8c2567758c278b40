// What the provider layer's unit tests share: hex, patterns, RC4 streams, the container, pieces.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/key_sizes.h"
#include "posix_api.h"
#include "process_runner.h"

using Bytes = std::vector<std::uint8_t>;

// The tools' piece length.
inline constexpr DWORD kPieceLength = 1000;

// A user other than the one the tests run as, to own files and directories.
inline constexpr uid_t kOtherUser = kUnprivilegedId;

// The bytes of pairs of hexadecimal digits.
Bytes FromHex(std::string_view hex);

// Bytes that differ from one position to the next, the same on every run.
Bytes Pattern(std::size_t length);

// The first bytes of the keystream of our own RC4 under the key.
Bytes Rc4Keystream(const Bytes& key, std::size_t length);

// Acquires the user's default container as vaultpack's key-blob mode does:
// made when missing.
BOOL AcquireDefault(HCRYPTPROV* provider);
// The same, expecting it to succeed.
HCRYPTPROV AcquireDefault();

// Acquires a provider without a container, as password mode does.
BOOL AcquireWithoutContainer(HCRYPTPROV* provider);

// As the tools do: 1000-byte pieces in a slightly larger buffer, the first short one final.
Bytes EncipherInPieces(HCRYPTKEY key, Bytes data, bool deciphering = false);
Bytes DecipherInPieces(HCRYPTKEY key, Bytes data);
