// The one rule for an RSA pair's numbers, for both builds: the Windows provider checks none.
#pragma once

#include <cstdint>
#include <span>

// Each least significant byte first, as the platform's private-key blob holds them.
struct PairNumbers {
  std::uint32_t public_exponent = 0;
  std::span<const std::uint8_t> modulus;           // n
  std::span<const std::uint8_t> prime1;            // p
  std::span<const std::uint8_t> prime2;            // q
  std::span<const std::uint8_t> exponent1;         // d mod (p - 1)
  std::span<const std::uint8_t> exponent2;         // d mod (q - 1)
  std::span<const std::uint8_t> coefficient;       // q^-1 mod p
  std::span<const std::uint8_t> private_exponent;  // d
};

enum class PairFault {
  kNone,
  kExponentBelowThree,      // e is 0, 1 or 2: e = 1 leaves every wrapped key in the clear
  kExponentEven,            // e is even, so no d can undo it
  kPrimesNotModulus,        // p * q is not n
  kPrivateExponentWrong,    // d * e is not 1 modulo lcm(p - 1, q - 1)
  kFirstCrtExponentWrong,   // d mod (p - 1) is not the first CRT exponent
  kSecondCrtExponentWrong,  // d mod (q - 1) is not the second CRT exponent
  kCoefficientWrong,        // the coefficient times q is not 1 modulo p
};

// The first fault, in the order of PairFault.
PairFault CheckPairNumbers(const PairNumbers& numbers);
