/*
 * Writes the numbers of an RSA blob as DER, either as a public key or as a PKCS #8 private key. A
 * DER header states the length of what follows, so both functions first add up the sizes from the
 * innermost element outwards, allocate once, then write from the outside in. DerOut checks no
 * bounds, so the sums and the writes must agree byte for byte. IntegerContent and PutInteger hold
 * that agreement for the numbers and have to change together.
 */
#include "forms/der_encoding.h"

#include <array>
#include <cstdint>

#include "forms/der_writer.h"

namespace {

constexpr BYTE kInteger = 0x02;
constexpr BYTE kBitString = 0x03;
constexpr BYTE kOctetString = 0x04;
constexpr BYTE kSequence = 0x30;

// The rsaEncryption algorithm, 1.2.840.113549.1.1.1, with NULL parameters.
constexpr std::array<BYTE, 15> kRsaAlgorithm = {0x30, 0x0d, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86,
                                                0xf7, 0x0d, 0x01, 0x01, 0x01, 0x05, 0x00};

// A number's field without the zero bytes above its most significant one.
std::span<const BYTE> Significant(std::span<const BYTE> little_endian) {
  std::size_t length = little_endian.size();
  while (length > 0 && little_endian[length - 1] == 0) {
    --length;
  }
  return little_endian.first(length);
}

// A zero byte first when the top bit is set; zero is one zero byte.
std::size_t IntegerContent(std::span<const BYTE> little_endian) {
  const std::span<const BYTE> digits = Significant(little_endian);
  if (digits.empty()) {
    return 1;
  }
  // DER INTEGERs are signed, so a lone 0x80 takes 2 bytes. The exponent 65537 comes in as 01 00 01
  // 00, loses its top zero and takes 3.
  return digits.size() + ((digits.back() & 0x80U) != 0 ? 1 : 0);
}

// Least significant byte first like the blob's fields, so the exponent can go through the same
// helpers.
std::array<BYTE, 4> WordBytes(DWORD word) {
  return {static_cast<BYTE>(word), static_cast<BYTE>(word >> 8U), static_cast<BYTE>(word >> 16U),
          static_cast<BYTE>(word >> 24U)};
}

void PutInteger(DerOut& out, std::span<const BYTE> little_endian) {
  const std::span<const BYTE> digits = Significant(little_endian);
  out.Header(kInteger, IntegerContent(little_endian));
  // The same condition as in IntegerContent. For zero this byte is the whole content, since the
  // loop below then writes nothing.
  if (digits.empty() || (digits.back() & 0x80U) != 0) {
    out.Put(0);
  }
  for (std::size_t n = digits.size(); n > 0; --n) {
    out.Put(digits[n - 1]);
  }
}

}  // namespace

std::vector<BYTE> SubjectPublicKeyInfo(const RsaBlobFields& fields) {
  const std::array<BYTE, 4> exponent = WordBytes(fields.public_exponent);
  const std::size_t public_key =
      DerElement(IntegerContent(fields.modulus)) + DerElement(IntegerContent(exponent));
  // The 1 is the count of unused bits that opens a BIT STRING's content.
  const std::size_t bit_string = 1 + DerElement(public_key);
  const std::size_t content = kRsaAlgorithm.size() + DerElement(bit_string);
  std::vector<BYTE> der(DerElement(content));
  DerOut out(der.data());
  out.Header(kSequence, content);
  out.Bytes(kRsaAlgorithm);
  out.Header(kBitString, bit_string);
  out.Put(0);  // no unused bits
  out.Header(kSequence, public_key);
  PutInteger(out, fields.modulus);
  PutInteger(out, exponent);
  return der;
}

SecretBytes PrivateKeyInfo(const RsaBlobFields& fields) {
  const std::array<BYTE, 4> exponent = WordBytes(fields.public_exponent);
  // Used twice: as the PKCS #8 version and, first in numbers, as the version of the inner RSA key.
  // Zero comes out as 02 01 00.
  const std::array<BYTE, 1> version = {0};
  // The order is that of PKCS #1's RSAPrivateKey; the sizing loop and the writing loop both follow
  // it.
  const std::array<std::span<const BYTE>, 9> numbers = {
      version,       fields.modulus,   exponent,         fields.private_exponent, fields.prime1,
      fields.prime2, fields.exponent1, fields.exponent2, fields.coefficient};
  std::size_t rsa_key = 0;
  for (const std::span<const BYTE> number : numbers) {
    rsa_key += DerElement(IntegerContent(number));
  }
  const std::size_t octet_string = DerElement(rsa_key);
  // DerElement(1) is the outer version's 3 bytes. The inner version is already counted in rsa_key.
  const std::size_t content = DerElement(1) + kRsaAlgorithm.size() + DerElement(octet_string);
  SecretBytes der(DerElement(content));
  DerOut out(der.data());
  out.Header(kSequence, content);
  PutInteger(out, version);
  out.Bytes(kRsaAlgorithm);
  out.Header(kOctetString, octet_string);
  out.Header(kSequence, rsa_key);
  for (const std::span<const BYTE> number : numbers) {
    PutInteger(out, number);
  }
  return der;
}
