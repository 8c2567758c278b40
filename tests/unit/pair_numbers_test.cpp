// The pair rule's numbers against OpenSSL, on limbs where long division goes wrong, and its faults.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "forms/rsa_key_blob.h"
#include "key_numbers/big_number.h"
#include "key_numbers/pair_numbers.h"
#include "key_pairs.h"

namespace {

// Lets unique_ptr return a BIGNUM through BN_free, since memory that OpenSSL allocated must not go
// to delete.
struct BnFree {
  void operator()(BIGNUM* number) const { BN_free(number); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Little-endian bytes made of limbs that are mostly edge cases.
std::vector<std::uint8_t> EdgyNumber(std::mt19937& random, std::size_t limbs) {
  constexpr std::array<std::uint32_t, 5> kEdges = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  std::vector<std::uint8_t> bytes;
  for (std::size_t n = 0; n < limbs; ++n) {
    // About one limb in three is fully random and the others come from the edge list. The top
    // limbs may be zero, so numbers shorter than their byte length turn up as well.
    const std::uint32_t limb = random() % 3 == 0 ? static_cast<std::uint32_t>(random())
                                                 : kEdges.at(random() % kEdges.size());
    // Lowest byte first: the limb 0x80000000 becomes 0, 0, 0, 0x80.
    for (unsigned shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<std::uint8_t>(limb >> shift));
    }
  }
  return bytes;
}

Bn BnOf(const std::vector<std::uint8_t>& bytes) {
  return Bn(BN_lebin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// The length must be enough for the number. BN_bn2lebinpad fills the unused high bytes with zeros.
std::vector<std::uint8_t> BytesOf(const BIGNUM* number, std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  BN_bn2lebinpad(number, bytes.data(), static_cast<int>(length));
  return bytes;
}

TEST(BigNumber, AgreesWithOpenSsl) {
  // The fixed seed gives the same numbers on every run, so a round reported as failing can be
  // repeated.
  std::mt19937 random(20);
  const Bn product(BN_new());
  const Bn remainder(BN_new());
  BN_CTX* context = BN_CTX_new();
  for (int round = 0; round < 3000; ++round) {
    const std::vector<std::uint8_t> a = EdgyNumber(random, 1 + random() % 40);
    std::vector<std::uint8_t> b = EdgyNumber(random, 1 + random() % 20);
    b[0] |= 1U;  // never zero
    const Bn big_a = BnOf(a);
    const Bn big_b = BnOf(b);
    ASSERT_EQ(BN_mul(product.get(), big_a.get(), big_b.get(), context), 1);
    ASSERT_EQ(BN_mod(remainder.get(), big_a.get(), big_b.get(), context), 1);
    const BigNumber ours_a = BigNumber::FromLittleEndian(a);
    const BigNumber ours_b = BigNumber::FromLittleEndian(b);
    // At most 40 limbs times 20 limbs give 60, hence 4 * 60 = 240 bytes. Shorter products arrive
    // with zero limbs on top, which the comparison must not count as a difference.
    EXPECT_TRUE(ours_a * ours_b ==
                BigNumber::FromLittleEndian(BytesOf(product.get(), std::size_t{4} * 60)))
        << "round " << round;
    // A remainder is below its divisor of at most 20 limbs, so 40 limbs are more than enough.
    EXPECT_TRUE(ours_a.Remainder(ours_b) ==
                BigNumber::FromLittleEndian(BytesOf(remainder.get(), std::size_t{4} * 40)))
        << "round " << round;
  }
  BN_CTX_free(context);
}

// The division where the first estimate of a quotient limb is one too
// large and the divisor has to be added back.
TEST(BigNumber, RemainderWithAddBack) {
  // In 32-bit limbs, high to low, this is 80000000 00000000 00000003 divided by 20000000 00000000
  // 00000001. The top limbs suggest a quotient of 4, but 4 times the divisor ends in 4 and is one
  // too large. Adding the divisor back leaves quotient 3 and remainder 20000000 00000000 00000000.
  const std::vector<std::uint8_t> dividend = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
  const std::vector<std::uint8_t> divisor = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20};
  const std::vector<std::uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20};
  EXPECT_TRUE(BigNumber::FromLittleEndian(dividend).Remainder(
                  BigNumber::FromLittleEndian(divisor)) == BigNumber::FromLittleEndian(expected));
}

// The rule on a pair's blob, changed as the key file's numbers were.
PairFault FaultOf(const std::string& pem) {
  const std::string blob = PrivateKeyBlobOf(pem);
  // The read below is checked with EXPECT because gtest's ASSERT macros only work in functions
  // returning void. A blob that can't be read is recorded as a failure and the rule still runs.
  RsaBlobFields fields;
  EXPECT_TRUE(
      ReadRsaBlob(std::span<const BYTE>(reinterpret_cast<const BYTE*>(blob.data()), blob.size()),
                  PRIVATEKEYBLOB, fields));
  return CheckPairNumbers(PairNumbersOf(fields));
}

TEST(PairRule, TakesARealPairAndNamesEachFault) {
  const std::string& pem = RsaPemOfBits(2048);
  // The unchanged pair has to pass, or the faults expected below would not show that the changes
  // caused them.
  EXPECT_EQ(FaultOf(pem), PairFault::kNone);
  EXPECT_EQ(FaultOf(MismatchedRsaPem(1024)), PairFault::kPrimesNotModulus);
  // The order of the rule's checks matters here. An even exponent can have no matching private
  // exponent, as the primes less one are even, yet the exponent's own fault is expected. Likewise
  // 1 is odd and must be named as below three.
  const std::array<std::pair<NumberChange, PairFault>, 7> changes = {{
      {NumberChange::kExponentOne, PairFault::kExponentBelowThree},
      {NumberChange::kExponentEven, PairFault::kExponentEven},
      {NumberChange::kPrimesNotModulus, PairFault::kPrimesNotModulus},
      {NumberChange::kPrivateExponent, PairFault::kPrivateExponentWrong},
      {NumberChange::kFirstCrtExponent, PairFault::kFirstCrtExponentWrong},
      {NumberChange::kSecondCrtExponent, PairFault::kSecondCrtExponentWrong},
      {NumberChange::kCoefficient, PairFault::kCoefficientWrong},
  }};
  for (const auto& [change, fault] : changes) {
    // The change is printed as a number to tell which row failed.
    EXPECT_EQ(FaultOf(PemWithChangedNumber(pem, change)), fault) << static_cast<int>(change);
  }
}

}  // namespace
