// Random bytes straight from the kernel's generator.
#pragma once

#include <cstdint>
#include <span>

// Fills bytes from getrandom(2), waiting, as it does, only until the
// kernel's generator has been seeded once after boot. False when the
// kernel gives none (the bytes are cleared then).
bool FillWithRandomBytes(std::span<std::uint8_t> bytes);

// Makes libcrypto take every random byte it needs (RSA blinding, a new
// pair's primes) from the same kernel source, in place of its own
// generator, which each run would otherwise set up and seed from the kernel
// first. True once it does.
bool ServeLibraryRandomFromKernel();
