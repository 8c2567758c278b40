// What the unit tests of the provider layer share: bytes from hexadecimal
// digits and patterned bytes, RC4 keystreams of our own, acquiring the
// user's default key container, and enciphering in pieces as the tools do.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "posix_api.h"
#include "process_runner.h"

using Bytes = std::vector<std::uint8_t>;

// The tools' piece length, and the flags of their RC4 session keys.
inline constexpr DWORD kPieceLength = 1000;
inline constexpr DWORD kExportableRc4KeyOf128Bits = 0x00800001;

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

// Enciphers (or deciphers) the data as the tools do: pieces of 1000 bytes in
// a buffer a little longer, the first short one (possibly empty) final. Each
// piece must keep its length.
Bytes EncipherInPieces(HCRYPTKEY key, Bytes data, bool deciphering = false);
Bytes DecipherInPieces(HCRYPTKEY key, Bytes data);
