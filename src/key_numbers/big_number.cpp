/*
 * Does exact arithmetic on unsigned integers held as 32-bit limbs. Bytes or a word come in through
 * the two factories, and each operation builds a new number in a vector sized beforehand for its
 * largest possible result. Trim then drops zero limbs at the top, so zero is the empty vector and
 * equal numbers have equal limb counts, which Compare and Equals depend on. Sums and products run
 * in 64 bits and are cut to a limb by Low. Digits are overwritten on destruction and before a move
 * assignment replaces them.
 */
#include "big_number.h"

#include <bit>
#include <utility>

namespace {

constexpr unsigned kLimbBits = 32;
constexpr std::uint64_t kLimbBase = std::uint64_t{1} << kLimbBits;
constexpr std::uint64_t kLimbMask = kLimbBase - 1;

std::uint32_t Low(std::uint64_t value) { return static_cast<std::uint32_t>(value & kLimbMask); }

// Overwrites the digits in a way the compiler may not leave out.
void ClearDigits(std::vector<std::uint32_t>& limbs) {
  volatile std::uint32_t* digits = limbs.data();
  for (std::size_t n = 0; n < limbs.size(); ++n) {
    digits[n] = 0;
  }
}

}  // namespace

BigNumber::BigNumber(BigNumber&& other) noexcept : limbs_(std::move(other.limbs_)) {
  other.limbs_.clear();
}

BigNumber& BigNumber::operator=(BigNumber&& other) noexcept {
  // Without this test a move onto itself would wipe the number.
  if (this != &other) {
    // The old digits must go first, since the assignment may free their buffer with its contents
    // still in it.
    ClearDigits(limbs_);
    limbs_ = std::move(other.limbs_);
    // A vector moved from by assignment is only promised to be valid, so it is emptied to make the
    // source read as zero.
    other.limbs_.clear();
  }
  return *this;
}

BigNumber::~BigNumber() { ClearDigits(limbs_); }

void BigNumber::Trim() {
  // What is popped is zero, so no digit stays in the spare capacity, which ClearDigits does not
  // reach.
  while (!limbs_.empty() && limbs_.back() == 0) {
    limbs_.pop_back();
  }
}

BigNumber BigNumber::FromLittleEndian(std::span<const std::uint8_t> bytes) {
  // Rounds up to whole limbs: 5 bytes take 2 limbs, and the fifth byte becomes the low byte of
  // limb 1.
  BigNumber number((bytes.size() + 3) / 4);
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    number.limbs_[n / 4] |= static_cast<std::uint32_t>(bytes[n]) << (8 * (n % 4));
  }
  number.Trim();
  return number;
}

BigNumber BigNumber::FromWord(std::uint32_t value) {
  BigNumber number(1);
  number.limbs_[0] = value;
  number.Trim();
  return number;
}

int BigNumber::Compare(const BigNumber& other) const {
  if (limbs_.size() != other.limbs_.size()) {
    return limbs_.size() < other.limbs_.size() ? -1 : 1;
  }
  for (std::size_t n = limbs_.size(); n-- > 0;) {
    if (limbs_[n] != other.limbs_[n]) {
      return limbs_[n] < other.limbs_[n] ? -1 : 1;
    }
  }
  return 0;
}

bool BigNumber::Equals(std::uint32_t value) const {
  return value == 0 ? limbs_.empty() : limbs_.size() == 1 && limbs_[0] == value;
}

BigNumber BigNumber::MinusWord(std::uint32_t value) const {
  BigNumber difference(limbs_.size());
  std::uint64_t borrow = value;
  for (std::size_t n = 0; n < limbs_.size(); ++n) {
    const std::uint64_t limb = limbs_[n];
    // The subtraction may wrap, but its low 32 bits are still right. For limbs {0, 1} minus 1,
    // limb 0 becomes 0xFFFFFFFF with a borrow of 1, limb 1 becomes 0, and Trim leaves one limb.
    difference.limbs_[n] = Low(limb - borrow);
    borrow = limb < borrow ? 1 : 0;
  }
  difference.Trim();
  return difference;
}

BigNumber operator*(const BigNumber& left, const BigNumber& right) {
  if (left.IsZero() || right.IsZero()) {
    return {};
  }
  BigNumber product(left.limbs_.size() + right.limbs_.size());
  for (std::size_t i = 0; i < left.limbs_.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < right.limbs_.size(); ++j) {
      // Cannot overflow: (2^32 - 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1.
      const std::uint64_t sum =
          std::uint64_t{left.limbs_[i]} * right.limbs_[j] + product.limbs_[i + j] + carry;
      product.limbs_[i + j] = Low(sum);
      carry = sum >> kLimbBits;
    }
    product.limbs_[i + right.limbs_.size()] = Low(carry);
  }
  product.Trim();
  return product;
}

// Knuth's algorithm D, a limb at a time, keeping only the remainder.
BigNumber BigNumber::Remainder(const BigNumber& divisor) const {
  const std::size_t n = divisor.limbs_.size();
  // Past this point m is at least n, which the limb counts below need.
  if (Compare(divisor) < 0) {
    BigNumber copy(limbs_.size());
    copy.limbs_.assign(limbs_.begin(), limbs_.end());
    return copy;
  }
  const std::size_t m = limbs_.size();
  if (n == 1) {
    std::uint64_t rest = 0;
    for (std::size_t i = m; i-- > 0;) {
      // rest stays below a one-limb divisor, so the shift fits in 64 bits and the final cast loses
      // nothing.
      rest = ((rest << kLimbBits) | limbs_[i]) % divisor.limbs_[0];
    }
    return FromWord(static_cast<std::uint32_t>(rest));
  }
  // Both shifted left until the divisor's top limb has its top bit set.
  const auto shift = static_cast<unsigned>(std::countl_zero(divisor.limbs_[n - 1]));
  const auto spill = [shift](std::uint32_t lower) {
    return shift == 0 ? 0U : Low(std::uint64_t{lower} >> (kLimbBits - shift));
  };
  BigNumber v(n);
  for (std::size_t i = n - 1; i > 0; --i) {
    v.limbs_[i] = Low(std::uint64_t{divisor.limbs_[i]} << shift) | spill(divisor.limbs_[i - 1]);
  }
  v.limbs_[0] = Low(std::uint64_t{divisor.limbs_[0]} << shift);
  BigNumber u(m + 1);
  u.limbs_[m] = spill(limbs_[m - 1]);
  for (std::size_t i = m - 1; i > 0; --i) {
    u.limbs_[i] = Low(std::uint64_t{limbs_[i]} << shift) | spill(limbs_[i - 1]);
  }
  u.limbs_[0] = Low(std::uint64_t{limbs_[0]} << shift);

  // With the top bit set, the first estimate is at most two too large. n is at least 2 here, so
  // the limb at n - 2 exists.
  const std::uint64_t top = v.limbs_[n - 1];
  const std::uint64_t next = v.limbs_[n - 2];
  for (std::size_t j = m - n + 1; j-- > 0;) {
    const std::uint64_t head = (std::uint64_t{u.limbs_[j + n]} << kLimbBits) | u.limbs_[j + n - 1];
    std::uint64_t estimate = head / top;
    std::uint64_t rest = head % top;
    while (estimate >= kLimbBase || estimate * next > ((rest << kLimbBits) | u.limbs_[j + n - 2])) {
      --estimate;
      rest += top;
      // Once rest fills more than a limb, the shift in the test would overflow, and the estimate
      // can no longer be found too large.
      if (rest >= kLimbBase) {
        break;
      }
    }
    // Subtracts estimate times the divisor from u at j.
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t product = estimate * v.limbs_[i];
      const std::int64_t difference = static_cast<std::int64_t>(u.limbs_[i + j]) - borrow -
                                      static_cast<std::int64_t>(product & kLimbMask);
      u.limbs_[i + j] = Low(static_cast<std::uint64_t>(difference));
      // A limb that went below zero makes difference >> 32 negative, so subtracting it raises the
      // borrow for the next limb.
      borrow = static_cast<std::int64_t>(product >> kLimbBits) - (difference >> kLimbBits);
    }
    const std::int64_t last = static_cast<std::int64_t>(u.limbs_[j + n]) - borrow;
    u.limbs_[j + n] = Low(static_cast<std::uint64_t>(last));
    // The estimate was one too large: the divisor goes back once.
    if (last < 0) {
      std::uint64_t carry = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t sum = std::uint64_t{u.limbs_[i + j]} + v.limbs_[i] + carry;
        u.limbs_[i + j] = Low(sum);
        carry = sum >> kLimbBits;
      }
      // The carry cancels the borrow that made last negative; Low drops what runs over.
      u.limbs_[j + n] = Low(std::uint64_t{u.limbs_[j + n]} + carry);
    }
  }
  // The remainder is u's low n limbs, shifted back.
  BigNumber remainder(n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    remainder.limbs_[i] =
        Low(std::uint64_t{u.limbs_[i]} >> shift) |
        (shift == 0 ? 0U : Low(std::uint64_t{u.limbs_[i + 1]} << (kLimbBits - shift)));
  }
  remainder.limbs_[n - 1] = Low(std::uint64_t{u.limbs_[n - 1]} >> shift);
  remainder.Trim();
  return remainder;
}
