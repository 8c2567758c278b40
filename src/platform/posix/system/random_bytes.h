// Random bytes straight from the kernel's generator.
#pragma once

#include <cstdint>
#include <span>

// getrandom(2), waiting only for the first seeding after boot; false (bytes cleared) for none.
bool FillWithRandomBytes(std::span<std::uint8_t> bytes);

// libcrypto's random bytes (RSA blinding, new primes) from here too; true once they are.
bool ServeLibraryRandomFromKernel();
