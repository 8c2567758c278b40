#include "pair_numbers.h"

#include "big_number.h"

namespace {

// Whether d * e - 1 is a multiple of m, for d * e of at least 1.
bool UndoesModulo(const BigNumber& private_times_public, const BigNumber& m) {
  return private_times_public.MinusWord(1).Remainder(m).IsZero();
}

}  // namespace

PairFault CheckPairNumbers(const PairNumbers& numbers) {
  const std::uint32_t e = numbers.public_exponent;
  if (e < 3) {
    return PairFault::kExponentBelowThree;
  }
  if (e % 2 == 0) {
    return PairFault::kExponentEven;
  }
  const BigNumber n = BigNumber::FromLittleEndian(numbers.modulus);
  const BigNumber p = BigNumber::FromLittleEndian(numbers.prime1);
  const BigNumber q = BigNumber::FromLittleEndian(numbers.prime2);
  // Neither prime may be 0 or 1, whose p - 1 leaves nothing to reduce by.
  if (p.Compare(BigNumber::FromWord(2)) < 0 || q.Compare(BigNumber::FromWord(2)) < 0 ||
      !(p * q == n)) {
    return PairFault::kPrimesNotModulus;
  }
  const BigNumber p_less_one = p.MinusWord(1);
  const BigNumber q_less_one = q.MinusWord(1);
  const BigNumber d = BigNumber::FromLittleEndian(numbers.private_exponent);
  // lcm(p - 1, q - 1) divides a number when both p - 1 and q - 1 do.
  const BigNumber d_times_e = d * BigNumber::FromWord(e);
  if (d_times_e.IsZero() || !UndoesModulo(d_times_e, p_less_one) ||
      !UndoesModulo(d_times_e, q_less_one)) {
    return PairFault::kPrivateExponentWrong;
  }
  if (!(d.Remainder(p_less_one) == BigNumber::FromLittleEndian(numbers.exponent1))) {
    return PairFault::kFirstCrtExponentWrong;
  }
  if (!(d.Remainder(q_less_one) == BigNumber::FromLittleEndian(numbers.exponent2))) {
    return PairFault::kSecondCrtExponentWrong;
  }
  const BigNumber coefficient = BigNumber::FromLittleEndian(numbers.coefficient);
  if (coefficient.Compare(p) >= 0 || !(coefficient * q).Remainder(p).Equals(1)) {
    return PairFault::kCoefficientWrong;
  }
  return PairFault::kNone;
}
