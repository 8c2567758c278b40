#include "forms/der_encoding.h"

#include <array>
#include <cstdint>

namespace {

constexpr BYTE kInteger = 0x02;
constexpr BYTE kBitString = 0x03;
constexpr BYTE kOctetString = 0x04;
constexpr BYTE kSequence = 0x30;

// The rsaEncryption algorithm, 1.2.840.113549.1.1.1, with NULL parameters.
constexpr std::array<BYTE, 15> kRsaAlgorithm = {0x30, 0x0d, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86,
                                                0xf7, 0x0d, 0x01, 0x01, 0x01, 0x05, 0x00};

std::size_t LengthOfLength(std::size_t length) {
  std::size_t count = 1;
  for (std::size_t rest = length; length >= 0x80 && rest > 0; rest >>= 8U) {
    ++count;
  }
  return count;
}

std::size_t Element(std::size_t content) { return 1 + LengthOfLength(content) + content; }

// A number's field without the zero bytes above its most significant one.
std::span<const BYTE> Significant(std::span<const BYTE> little_endian) {
  std::size_t length = little_endian.size();
  while (length > 0 && little_endian[length - 1] == 0) {
    --length;
  }
  return little_endian.first(length);
}

// An INTEGER's content length: the significant bytes, and a zero byte
// before them when the top bit is set; zero is one zero byte.
std::size_t IntegerContent(std::span<const BYTE> little_endian) {
  const std::span<const BYTE> digits = Significant(little_endian);
  if (digits.empty()) {
    return 1;
  }
  return digits.size() + ((digits.back() & 0x80U) != 0 ? 1 : 0);
}

std::array<BYTE, 4> WordBytes(DWORD word) {
  return {static_cast<BYTE>(word), static_cast<BYTE>(word >> 8U), static_cast<BYTE>(word >> 16U),
          static_cast<BYTE>(word >> 24U)};
}

class DerOut {
 public:
  explicit DerOut(BYTE* at) : at_(at) {}

  void Header(BYTE tag, std::size_t content) {
    Put(tag);
    if (content < 0x80) {
      Put(static_cast<BYTE>(content));
      return;
    }
    const std::size_t count = LengthOfLength(content) - 1;
    Put(static_cast<BYTE>(0x80U | count));
    for (std::size_t n = count; n > 0; --n) {
      Put(static_cast<BYTE>(content >> (8 * (n - 1))));
    }
  }

  void Integer(std::span<const BYTE> little_endian) {
    const std::span<const BYTE> digits = Significant(little_endian);
    Header(kInteger, IntegerContent(little_endian));
    if (digits.empty() || (digits.back() & 0x80U) != 0) {
      Put(0);
    }
    for (std::size_t n = digits.size(); n > 0; --n) {
      Put(digits[n - 1]);
    }
  }

  void Bytes(std::span<const BYTE> bytes) {
    for (const BYTE byte : bytes) {
      Put(byte);
    }
  }

  void Put(BYTE byte) { *at_++ = byte; }

 private:
  BYTE* at_;
};

}  // namespace

std::vector<BYTE> SubjectPublicKeyInfo(const RsaBlobFields& fields) {
  const std::array<BYTE, 4> exponent = WordBytes(fields.public_exponent);
  const std::size_t public_key =
      Element(IntegerContent(fields.modulus)) + Element(IntegerContent(exponent));
  const std::size_t bit_string = 1 + Element(public_key);
  const std::size_t content = kRsaAlgorithm.size() + Element(bit_string);
  std::vector<BYTE> der(Element(content));
  DerOut out(der.data());
  out.Header(kSequence, content);
  out.Bytes(kRsaAlgorithm);
  out.Header(kBitString, bit_string);
  out.Put(0);  // no unused bits
  out.Header(kSequence, public_key);
  out.Integer(fields.modulus);
  out.Integer(exponent);
  return der;
}

SecretBytes PrivateKeyInfo(const RsaBlobFields& fields) {
  const std::array<BYTE, 4> exponent = WordBytes(fields.public_exponent);
  const std::array<BYTE, 1> version = {0};
  const std::array<std::span<const BYTE>, 9> numbers = {
      version,       fields.modulus,   exponent,         fields.private_exponent, fields.prime1,
      fields.prime2, fields.exponent1, fields.exponent2, fields.coefficient};
  std::size_t rsa_key = 0;
  for (const std::span<const BYTE> number : numbers) {
    rsa_key += Element(IntegerContent(number));
  }
  const std::size_t octet_string = Element(rsa_key);
  const std::size_t content = Element(1) + kRsaAlgorithm.size() + Element(octet_string);
  SecretBytes der(Element(content));
  DerOut out(der.data());
  out.Header(kSequence, content);
  out.Integer(version);
  out.Bytes(kRsaAlgorithm);
  out.Header(kOctetString, octet_string);
  out.Header(kSequence, rsa_key);
  for (const std::span<const BYTE> number : numbers) {
    out.Integer(number);
  }
  return der;
}
