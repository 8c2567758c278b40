/*
 * Reads and writes the DER around an enciphered private key, without any cryptography of its own.
 * Reading descends from ReadEncryptedPrivateKeyInfo through ReadPbes2 to ReadPbkdf2, which fill
 * one Pbes2Form between them. Broken structure gives an empty result, while a well-formed
 * algorithm that is not taken goes to OtherScheme, which names it. The form's salt, IV and
 * ciphertext are views into the caller's DER, and after a refusal it may be partly filled.
 * EncryptedPrivateKeyInfo goes the other way, from a form to new DER.
 */
#include "forms/encrypted_key_info.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "forms/der_reader.h"
#include "forms/der_writer.h"

namespace {

using Identifier = std::span<const BYTE>;

// 1.2.840.113549.1.5.13, .12: PBES2, PBKDF2.
constexpr std::array<BYTE, 9> kPbes2 = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x05, 0x0d};
constexpr std::array<BYTE, 9> kPbkdf2 = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x05, 0x0c};
// 1.2.840.113549.2.7, .9: hmacWithSHA1, hmacWithSHA256.
constexpr std::array<BYTE, 8> kHmacSha1 = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x07};
constexpr std::array<BYTE, 8> kHmacSha256 = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x09};
// 2.16.840.1.101.3.4.1.2, .42: aes128-CBC, aes256-CBC.
constexpr std::array<BYTE, 9> kAes128Cbc = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x02};
constexpr std::array<BYTE, 9> kAes256Cbc = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x2a};
constexpr std::size_t kIvLength = 16;
constexpr std::size_t kBlock = 16;
// libcrypto's PBKDF2 takes a signed 32-bit count: no build takes more than the Linux one can run.
constexpr std::uint32_t kMostIterations = 0x7FFFFFFF;

struct NamedIdentifier {
  // Compared as text with what Dotted returns, so it must be spelled the same way: decimal numbers
  // without leading zeros.
  std::string_view dotted;
  std::string_view name;
};

// What is not taken, by the names a user knows it by.
constexpr std::array<NamedIdentifier, 25> kKnownNames = {{
    {"1.2.840.113549.1.5.1", "PBES1 (pbeWithMD2AndDES-CBC)"},
    {"1.2.840.113549.1.5.3", "PBES1 (pbeWithMD5AndDES-CBC)"},
    {"1.2.840.113549.1.5.4", "PBES1 (pbeWithMD2AndRC2-CBC)"},
    {"1.2.840.113549.1.5.6", "PBES1 (pbeWithMD5AndRC2-CBC)"},
    {"1.2.840.113549.1.5.10", "PBES1 (pbeWithSHA1AndDES-CBC)"},
    {"1.2.840.113549.1.5.11", "PBES1 (pbeWithSHA1AndRC2-CBC)"},
    {"1.2.840.113549.1.12.1.1", "PKCS #12 PBE (pbeWithSHAAnd128BitRC4)"},
    {"1.2.840.113549.1.12.1.2", "PKCS #12 PBE (pbeWithSHAAnd40BitRC4)"},
    {"1.2.840.113549.1.12.1.3", "PKCS #12 PBE (pbeWithSHAAnd3-KeyTripleDES-CBC)"},
    {"1.2.840.113549.1.12.1.4", "PKCS #12 PBE (pbeWithSHAAnd2-KeyTripleDES-CBC)"},
    {"1.2.840.113549.1.12.1.5", "PKCS #12 PBE (pbeWithSHAAnd128BitRC2-CBC)"},
    {"1.2.840.113549.1.12.1.6", "PKCS #12 PBE (pbewithSHAAnd40BitRC2-CBC)"},
    {"1.3.6.1.4.1.11591.4.11", "scrypt"},
    {"1.2.840.113549.2.8", "hmacWithSHA224"},
    {"1.2.840.113549.2.10", "hmacWithSHA384"},
    {"1.2.840.113549.2.11", "hmacWithSHA512"},
    {"1.2.840.113549.2.12", "hmacWithSHA512-224"},
    {"1.2.840.113549.2.13", "hmacWithSHA512-256"},
    {"1.2.840.113549.3.7", "DES-EDE3-CBC"},
    {"1.3.14.3.2.7", "DES-CBC"},
    {"1.2.840.113549.3.2", "RC2-CBC"},
    {"2.16.840.1.101.3.4.1.22", "AES-192-CBC"},
    {"2.16.840.1.101.3.4.1.6", "AES-128-GCM"},
    {"2.16.840.1.101.3.4.1.46", "AES-256-GCM"},
    {"1.2.392.200011.61.1.1.1.4", "CAMELLIA-256-CBC"},
}};

// The lengths are compared too, so identifiers that differ in size do not match.
bool Is(Identifier identifier, std::span<const BYTE> known) {
  return std::equal(identifier.begin(), identifier.end(), known.begin(), known.end());
}

// The identifier in its dotted form; empty when it does not decode.
std::string Dotted(Identifier identifier) {
  std::string text;
  std::uint64_t value = 0;
  bool first = true;
  for (std::size_t n = 0; n < identifier.size(); ++n) {
    // Keeps the shift below within 64 bits: 2^56 moved up by 7 is 2^63, which still fits.
    if (value > (std::uint64_t{1} << 56U)) {
      return {};
    }
    // Seven bits per byte, with the top bit set while the number goes on: 86 48 gives 6 * 128 + 72
    // = 840.
    value = (value << 7U) | (identifier[n] & 0x7FU);
    if ((identifier[n] & 0x80U) != 0) {
      continue;
    }
    if (first) {
      // The first value packs two numbers as 40 * top + second: 0x2a is 42, so 1.2, and 0x60 is
      // 96, so 2.16. From 80 on the top is 2, under which the second number may exceed 39.
      const std::uint64_t top = value < 80 ? value / 40 : 2;
      text.append(std::to_string(top));
      text.push_back('.');
      text.append(std::to_string(value - 40 * top));
      first = false;
    } else {
      text.push_back('.');
      text.append(std::to_string(value));
    }
    value = 0;
  }
  // A last byte with its top bit set leaves a number unfinished, so the text gathered so far is
  // dropped.
  return identifier.empty() || (identifier.back() & 0x80U) != 0 ? std::string() : text;
}

// A refusal naming what the file uses, known by name or by its identifier.
EncryptedKeyResult OtherScheme(std::string_view before, Identifier identifier) {
  const std::string dotted = Dotted(identifier);
  // An identifier that does not decode counts as broken structure, not as another scheme.
  if (dotted.empty()) {
    return {};
  }
  // before says where the algorithm stood, as in "PBES2 with DES-EDE3-CBC"; it is empty when the
  // scheme or the derivation itself is the one not taken.
  EncryptedKeyResult result{EncryptedKeyReading::kOtherScheme, std::string(before)};
  for (const NamedIdentifier& known : kKnownNames) {
    if (known.dotted == dotted) {
      result.scheme.append(known.name);
      return result;
    }
  }
  result.scheme.append("the algorithm with the object identifier ");
  result.scheme.append(dotted);
  return result;
}

// An AlgorithmIdentifier: its identifier and what follows it.
bool TakeAlgorithm(DerReader& reader, Identifier& identifier, DerReader& parameters) {
  std::span<const BYTE> algorithm;
  if (!reader.Take(kSequence, algorithm)) {
    return false;
  }
  DerReader inside(algorithm);
  if (!inside.Take(kObjectIdentifier, identifier)) {
    return false;
  }
  // Handed over just past the identifier. What is left is not checked here, so the caller must
  // take the parameters and test AtEnd itself.
  parameters = inside;
  return true;
}

// PBKDF2-params: salt, count, key length (optional), PRF (hmacWithSHA1 when left out).
EncryptedKeyResult ReadPbkdf2(DerReader& parameters, Pbes2Form& form, std::size_t& key_length) {
  std::span<const BYTE> sequence;
  if (!parameters.Take(kSequence, sequence) || !parameters.AtEnd()) {
    return {};
  }
  DerReader reader(sequence);
  // TakeSmall already refuses counts of more than four bytes; the two comparisons narrow that to 1
  // up to kMostIterations.
  if (!reader.Take(kOctetString, form.salt) || !reader.TakeSmall(form.iterations) ||
      form.iterations == 0 || form.iterations > kMostIterations) {
    return {};
  }
  std::uint32_t length = 0;
  // A written length of 0 is refused, which leaves 0 free to tell ReadPbes2 that the field was
  // left out.
  if (reader.NextIs(kInteger) && (!reader.TakeSmall(length) || length == 0)) {
    return {};
  }
  key_length = length;
  // Set before looking for a PRF, since its absence means SHA-1.
  form.digest = KeyDerivationDigest::kSha1;
  if (reader.NextIs(kSequence)) {
    Identifier prf;
    // DerReader has no default constructor, so it starts on empty bytes until TakeAlgorithm
    // replaces it.
    DerReader prf_parameters(std::span<const BYTE>{});
    if (!TakeAlgorithm(reader, prf, prf_parameters)) {
      return {};
    }
    std::span<const BYTE> null;
    // NULL may be there or be left out. Parameters of another kind stay in the reader and fail the
    // AtEnd test below.
    if (prf_parameters.NextIs(kNull) && (!prf_parameters.Take(kNull, null) || !null.empty())) {
      return {};
    }
    if (!prf_parameters.AtEnd() || Is(prf, kHmacSha1)) {
      return {};  // the default written out is not DER
    }
    if (!Is(prf, kHmacSha256)) {
      return OtherScheme("PBKDF2 with ", prf);
    }
    form.digest = KeyDerivationDigest::kSha256;
  }
  if (!reader.AtEnd()) {
    return {};
  }
  return {EncryptedKeyReading::kPbes2, {}};
}

EncryptedKeyResult ReadPbes2(DerReader& parameters, Pbes2Form& form) {
  std::span<const BYTE> sequence;
  if (!parameters.Take(kSequence, sequence) || !parameters.AtEnd()) {
    return {};
  }
  DerReader reader(sequence);
  Identifier derivation;
  Identifier cipher;
  DerReader derivation_parameters(std::span<const BYTE>{});
  DerReader cipher_parameters(std::span<const BYTE>{});
  // Both algorithms are taken before either is judged, so a broken second one is reported as
  // damage even when the first is not supported.
  if (!TakeAlgorithm(reader, derivation, derivation_parameters) ||
      !TakeAlgorithm(reader, cipher, cipher_parameters) || !reader.AtEnd()) {
    return {};
  }
  // Must come before ReadPbkdf2, as another derivation such as scrypt has parameters of a
  // different layout.
  if (!Is(derivation, kPbkdf2)) {
    return OtherScheme("", derivation);
  }
  std::size_t key_length = 0;
  // The derivation goes first, so with both an unknown PRF and an unknown cipher it is the PRF
  // that gets named.
  EncryptedKeyResult pbkdf2 = ReadPbkdf2(derivation_parameters, form, key_length);
  if (pbkdf2.reading != EncryptedKeyReading::kPbes2) {
    return pbkdf2;
  }
  if (Is(cipher, kAes128Cbc)) {
    form.key_length = 16;
  } else if (Is(cipher, kAes256Cbc)) {
    form.key_length = 32;
  } else {
    return OtherScheme("PBES2 with ", cipher);
  }
  // The IV is read after the cipher is known, because a bare 16-byte OCTET STRING is the parameter
  // form of AES-CBC and not of other ciphers. A stated key length must agree with the cipher: 32
  // beside aes128-CBC is refused.
  if ((key_length != 0 && key_length != form.key_length) ||
      !cipher_parameters.Take(kOctetString, form.iv) || form.iv.size() != kIvLength ||
      !cipher_parameters.AtEnd()) {
    return {};
  }
  return {EncryptedKeyReading::kPbes2, {}};
}

}  // namespace

EncryptedKeyResult ReadEncryptedPrivateKeyInfo(std::span<const BYTE> der, Pbes2Form& form) {
  std::span<const BYTE> sequence;
  if (!TakeWholeSequence(der, sequence)) {
    return {};
  }
  DerReader reader(sequence);
  Identifier scheme;
  DerReader parameters(std::span<const BYTE>{});
  // The outer structure, ciphertext included, must hold before the scheme is judged.
  if (!TakeAlgorithm(reader, scheme, parameters) || !reader.Take(kOctetString, form.encrypted) ||
      !reader.AtEnd()) {
    return {};
  }
  if (!Is(scheme, kPbes2)) {
    return OtherScheme("", scheme);
  }
  EncryptedKeyResult result = ReadPbes2(parameters, form);
  // The block rule is applied to PBES2 alone, so a scheme that is not taken keeps its name
  // whatever its ciphertext's length.
  if (result.reading == EncryptedKeyReading::kPbes2 &&
      (form.encrypted.empty() || form.encrypted.size() % kBlock != 0)) {
    result = {};
  }
  return result;
}

std::vector<BYTE> EncryptedPrivateKeyInfo(const Pbes2Form& form) {
  // Four bytes for a 32-bit count and one for the sign. They start as zeros, and the sign byte
  // relies on that.
  std::array<BYTE, 5> iterations{};
  std::size_t iteration_bytes = 0;
  // Big-endian, a zero byte first where the top bit is set.
  for (std::uint32_t rest = form.iterations; rest != 0 || iteration_bytes == 0; rest >>= 8U) {
    // The loop also runs once for a count of 0, so that the shift by iteration_bytes - 1 below
    // stays valid.
    ++iteration_bytes;
  }
  // 600000 is 09 27 C0, whose top bit is clear, so it takes 3 bytes. 40000 is 9C 40 and becomes 00
  // 9C 40.
  const bool sign_byte = ((form.iterations >> (8 * (iteration_bytes - 1))) & 0x80U) != 0;
  const std::size_t integer = iteration_bytes + (sign_byte ? 1 : 0);
  for (std::size_t n = 0; n < iteration_bytes; ++n) {
    // Filled from the end backwards, which leaves index 0 for the sign byte when there is one.
    iterations[integer - 1 - n] = static_cast<BYTE>(form.iterations >> (8 * n));
  }
  // A length other than 16 is written as AES-256, so key_length must be 16 or 32 to match the key
  // in use.
  const std::span<const BYTE> cipher =
      form.key_length == 16 ? std::span<const BYTE>(kAes128Cbc) : std::span<const BYTE>(kAes256Cbc);
  // An empty view means that the PRF is left out: SHA-1 is the default, and ReadPbkdf2 refuses it
  // when written out.
  const std::span<const BYTE> prf = form.digest == KeyDerivationDigest::kSha1
                                        ? std::span<const BYTE>()
                                        : std::span<const BYTE>(kHmacSha256);
  // The 2 is the NULL element, 05 00. For HMAC-SHA-256 the identifier takes 10 bytes, the content
  // 12 and the whole 14.
  const std::size_t prf_algorithm = prf.empty() ? 0 : DerElement(DerElement(prf.size()) + 2);
  // The optional key length is not written; the cipher's identifier settles it, and ReadPbkdf2
  // accepts its absence.
  const std::size_t pbkdf2_parameters =
      DerElement(form.salt.size()) + DerElement(integer) + prf_algorithm;
  const std::size_t pbkdf2 = DerElement(kPbkdf2.size()) + DerElement(pbkdf2_parameters);
  const std::size_t aes = DerElement(cipher.size()) + DerElement(form.iv.size());
  const std::size_t pbes2_parameters = DerElement(pbkdf2) + DerElement(aes);
  const std::size_t algorithm = DerElement(kPbes2.size()) + DerElement(pbes2_parameters);
  const std::size_t content = DerElement(algorithm) + DerElement(form.encrypted.size());
  std::vector<BYTE> der(DerElement(content));
  DerOut out(der.data());
  // DerOut checks neither bounds nor nesting, so the writes below must follow the sums above
  // element by element. A field added here needs its size in every enclosing sum.
  out.Header(kSequence, content);
  out.Header(kSequence, algorithm);
  out.Element(kObjectIdentifier, kPbes2);
  out.Header(kSequence, pbes2_parameters);
  out.Header(kSequence, pbkdf2);
  out.Element(kObjectIdentifier, kPbkdf2);
  out.Header(kSequence, pbkdf2_parameters);
  out.Element(kOctetString, form.salt);
  out.Element(kInteger, std::span<const BYTE>(iterations.data(), integer));
  if (!prf.empty()) {
    out.Header(kSequence, DerElement(prf.size()) + 2);
    out.Element(kObjectIdentifier, prf);
    out.Header(kNull, 0);
  }
  // The PBKDF2 part ends here and the cipher's AlgorithmIdentifier begins, still inside the PBES2
  // parameters.
  out.Header(kSequence, aes);
  out.Element(kObjectIdentifier, cipher);
  out.Element(kOctetString, form.iv);
  // Back at the outermost level: the ciphertext stands beside the algorithm, not inside it.
  out.Element(kOctetString, form.encrypted);
  return der;
}
