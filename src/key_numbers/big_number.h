// Unsigned whole numbers of any size, with only what the pair rule needs:
// product, remainder, and comparison. The digits are often a private key's,
// so every number clears its digits before it lets them go, and none ever
// grows in place (which would leave a copy behind).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class BigNumber {
 public:
  BigNumber() = default;
  BigNumber(const BigNumber&) = delete;
  BigNumber& operator=(const BigNumber&) = delete;
  BigNumber(BigNumber&& other) noexcept;
  BigNumber& operator=(BigNumber&& other) noexcept;
  ~BigNumber();

  // The number whose bytes stand least significant first.
  static BigNumber FromLittleEndian(std::span<const std::uint8_t> bytes);
  static BigNumber FromWord(std::uint32_t value);

  bool IsZero() const { return limbs_.empty(); }
  bool IsOdd() const { return !limbs_.empty() && (limbs_[0] & 1U) != 0; }

  // -1, 0 or 1 as this number is below, equal to or above the other.
  int Compare(const BigNumber& other) const;
  bool operator==(const BigNumber& other) const { return Compare(other) == 0; }

  // Whether the number is the one word.
  bool Equals(std::uint32_t value) const;

  // This number less a word that is not above it.
  BigNumber MinusWord(std::uint32_t value) const;

  friend BigNumber operator*(const BigNumber& left, const BigNumber& right);

  // The remainder of this number divided by a divisor that is not zero.
  BigNumber Remainder(const BigNumber& divisor) const;

 private:
  explicit BigNumber(std::size_t limbs) : limbs_(limbs, 0) {}
  void Trim();

  // Least significant first; no zero limb at the top.
  std::vector<std::uint32_t> limbs_;
};
