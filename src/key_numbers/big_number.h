// Unsigned numbers of any size for the pair rule, cleared when they go and never grown in place.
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

  static BigNumber FromLittleEndian(std::span<const std::uint8_t> bytes);
  static BigNumber FromWord(std::uint32_t value);

  bool IsZero() const { return limbs_.empty(); }
  bool IsOdd() const { return !limbs_.empty() && (limbs_[0] & 1U) != 0; }

  // -1, 0 or 1.
  int Compare(const BigNumber& other) const;
  bool operator==(const BigNumber& other) const { return Compare(other) == 0; }

  bool Equals(std::uint32_t value) const;

  // value must not be above this number.
  BigNumber MinusWord(std::uint32_t value) const;

  friend BigNumber operator*(const BigNumber& left, const BigNumber& right);

  // The divisor must not be zero.
  BigNumber Remainder(const BigNumber& divisor) const;

 private:
  explicit BigNumber(std::size_t limbs) : limbs_(limbs, 0) {}
  void Trim();

  // Least significant first; no zero limb at the top.
  std::vector<std::uint32_t> limbs_;
};
