/*
 * Turns the DER of an RSA private key into a private-key blob, whose numbers are stored least
 * significant byte first. PrivateKeyInfoToBlob peels off the PKCS #8 wrapping, checks the
 * algorithm and hands the inner OCTET STRING to RsaPrivateKeyToBlob, which also takes a bare PKCS
 * #1 key. Until PutField copies them, the numbers are views into the caller's DER. The caller's
 * blob is replaced on kPair alone, while bits may already be set when a later step refuses.
 */
#include "forms/der_decoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "forms/der_reader.h"
#include "forms/rsa_key_blob.h"

namespace {

constexpr BYTE kAttributes = 0xa0;  // [0] IMPLICIT SET OF Attribute
constexpr BYTE kPublicKey = 0x81;   // [1] IMPLICIT BIT STRING

// 1.2.840.113549.1.1.1
constexpr std::array<BYTE, 9> kRsaEncryption = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                                0x0d, 0x01, 0x01, 0x01};

// Counts from the top nonzero byte: 01 00 gives 8 * 1 for the byte below it and 1 for the top one,
// so 9. Empty or all-zero digits give 0.
std::size_t SignificantBits(std::span<const BYTE> digits) {
  std::size_t start = 0;
  while (start < digits.size() && digits[start] == 0) {
    ++start;
  }
  if (start == digits.size()) {
    return 0;
  }
  std::size_t bits = 8 * (digits.size() - start - 1);
  for (unsigned top = digits[start]; top != 0; top >>= 1U) {
    ++bits;
  }
  return bits;
}

// Puts the number into its blob field, least significant byte first.
bool PutField(std::span<const BYTE> digits, std::span<BYTE> field) {
  std::size_t start = 0;
  while (start < digits.size() && digits[start] == 0) {
    ++start;
  }
  const std::size_t length = digits.size() - start;
  // Leading zeros are already discounted, so this fails for a value that is too large, not for one
  // that is merely padded.
  if (length > field.size()) {
    return false;
  }
  // The bytes above length are left as they came, so the field must already hold zeros there.
  for (std::size_t n = 0; n < length; ++n) {
    field[n] = digits[digits.size() - 1 - n];
  }
  return true;
}

}  // namespace

KeyReading RsaPrivateKeyToBlob(std::span<const BYTE> der, SecretBytes& blob, DWORD& bits) {
  std::span<const BYTE> sequence;
  if (!TakeWholeSequence(der, sequence)) {
    return KeyReading::kDamaged;
  }
  DerReader reader(sequence);
  std::uint32_t version = 0;
  std::uint32_t public_exponent = 0;
  // n, then d, p, q, d mod (p-1), d mod (q-1), q^-1 mod p.
  std::array<std::span<const BYTE>, 7> numbers;
  if (!reader.TakeSmall(version) || !reader.TakeUnsigned(numbers[0])) {
    return KeyReading::kDamaged;
  }
  std::span<const BYTE> exponent;
  if (!reader.TakeUnsigned(exponent)) {
    return KeyReading::kDamaged;
  }
  for (std::size_t n = 1; n < numbers.size(); ++n) {
    if (!reader.TakeUnsigned(numbers[n])) {
      return KeyReading::kDamaged;
    }
  }
  // Version 1 has more primes after these, which the blob has no room for.
  if (version == 1) {
    // Judged after the numbers are read, so a truncated version 1 key is still kDamaged, and
    // before the AtEnd test, which its further primes would fail.
    return KeyReading::kNotCarried;
  }
  if (version != 0 || !reader.AtEnd()) {
    return KeyReading::kDamaged;
  }
  const std::size_t modulus_bits = SignificantBits(numbers[0]);
  // A modulus of 0 has to go here: 0 % 16 is 0, so the test below would let it through.
  if (modulus_bits == 0 || modulus_bits > 0xFFFF) {
    return KeyReading::kDamaged;
  }
  bits = static_cast<DWORD>(modulus_bits);
  // An exponent of 0 is carried, for the pair rule to refuse with its own reason.
  if (bits % 16 != 0 || SignificantBits(exponent) > 32) {
    return KeyReading::kNotCarried;
  }
  // With 32 significant bits at most, the shift loses nothing: 01 00 01 becomes 65537.
  for (const BYTE digit : exponent) {
    public_exponent = (public_exponent << 8U) | digit;
  }
  // Built in a local, so a number that overruns its field leaves the caller's blob as it was.
  SecretBytes made(PrivateKeyBlobLength(bits));
  WritePrivateKeyBlobHeader(made.span(), bits, public_exponent);
  // The blob's order: modulus, p, q, dp, dq, q^-1, then d.
  const std::size_t modulus = ModulusFieldLength(bits);
  const std::size_t half = HalfFieldLength(bits);
  const std::array<std::pair<std::span<const BYTE>, std::size_t>, 7> fields = {
      {{numbers[0], modulus},
       {numbers[2], half},
       {numbers[3], half},
       {numbers[4], half},
       {numbers[5], half},
       {numbers[6], half},
       {numbers[1], modulus}}};
  std::size_t at = PrivateKeyBlobNumbers();
  for (const auto& [digits, length] : fields) {
    if (!PutField(digits, made.span().subspan(at, length))) {
      return KeyReading::kNotCarried;
    }
    at += length;
  }
  blob = std::move(made);
  return KeyReading::kPair;
}

KeyReading PrivateKeyInfoToBlob(std::span<const BYTE> der, SecretBytes& blob, DWORD& bits) {
  std::span<const BYTE> sequence;
  if (!TakeWholeSequence(der, sequence)) {
    return KeyReading::kDamaged;
  }
  DerReader reader(sequence);
  std::uint32_t version = 0;
  std::span<const BYTE> algorithm;
  std::span<const BYTE> private_key;
  if (!reader.TakeSmall(version) || version > 1 || !reader.Take(kSequence, algorithm)) {
    return KeyReading::kDamaged;
  }
  DerReader algorithm_reader(algorithm);
  std::span<const BYTE> identifier;
  if (!algorithm_reader.Take(kObjectIdentifier, identifier)) {
    return KeyReading::kDamaged;
  }
  // Given both ends, std::equal compares the lengths too, so a mere prefix of the identifier does
  // not match.
  if (!std::equal(identifier.begin(), identifier.end(), kRsaEncryption.begin(),
                  kRsaEncryption.end())) {
    return KeyReading::kNotRsa;
  }
  // rsaEncryption has NULL parameters; some writers leave them out.
  std::span<const BYTE> parameters;
  if (algorithm_reader.NextIs(kNull) &&
      (!algorithm_reader.Take(kNull, parameters) || !parameters.empty())) {
    return KeyReading::kDamaged;
  }
  // Parameters other than NULL were not taken above, so they are still in the reader and refused
  // here.
  if (!algorithm_reader.AtEnd() || !reader.Take(kOctetString, private_key)) {
    return KeyReading::kDamaged;
  }
  // What may follow: the attributes, and in version 1 the public key.
  std::span<const BYTE> skipped;
  // The content is dropped; the element is taken to move the reader past it, so that AtEnd can
  // hold below.
  if (reader.NextIs(kAttributes) && !reader.Take(kAttributes, skipped)) {
    return KeyReading::kDamaged;
  }
  // In version 0 a public key stays in the reader, and the AtEnd test refuses it.
  if (version == 1 && reader.NextIs(kPublicKey) && !reader.Take(kPublicKey, skipped)) {
    return KeyReading::kDamaged;
  }
  if (!reader.AtEnd()) {
    return KeyReading::kDamaged;
  }
  // The inner key has a version of its own, where 1 means more primes, so a PKCS #8 version of 1
  // is not passed on.
  return RsaPrivateKeyToBlob(private_key, blob, bits);
}
