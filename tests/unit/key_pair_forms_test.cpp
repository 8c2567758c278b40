// The pair's forms vaultkey reads and writes itself, against OpenSSL alone.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "forms/der_decoding.h"
#include "forms/der_encoding.h"
#include "forms/pem_armor.h"
#include "forms/pem_base64.h"
#include "forms/rsa_key_blob.h"
#include "key_pairs.h"

namespace {

std::span<const BYTE> BytesOf(const std::string& text) {
  return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

std::string TextOf(std::span<const BYTE> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

class PairForms : public testing::TestWithParam<int> {};

TEST_P(PairForms, BlobsGiveTheDerThatOpenSslWrites) {
  const std::string& pem = RsaPemOfBits(GetParam());
  const std::string private_blob = PrivateKeyBlobOf(pem);
  RsaBlobFields fields;
  ASSERT_TRUE(ReadRsaBlob(BytesOf(private_blob), PRIVATEKEYBLOB, fields));
  EXPECT_EQ(fields.bits, static_cast<DWORD>(GetParam()));
  EXPECT_EQ(TextOf(PrivateKeyInfo(fields).span()), Pkcs8DerOf(pem));
  EXPECT_EQ(TextOf(SubjectPublicKeyInfo(fields)), PublicKeyInfoDerOf(pem));

  const std::string public_blob = PublicKeyBlobOf(pem);
  RsaBlobFields public_fields;
  ASSERT_TRUE(ReadRsaBlob(BytesOf(public_blob), PUBLICKEYBLOB, public_fields));
  EXPECT_EQ(TextOf(SubjectPublicKeyInfo(public_fields)), PublicKeyInfoDerOf(pem));
  // A blob is read only as the kind it is.
  EXPECT_FALSE(ReadRsaBlob(BytesOf(public_blob), PRIVATEKEYBLOB, fields));
  EXPECT_FALSE(ReadRsaBlob(BytesOf(private_blob), PUBLICKEYBLOB, fields));
}

TEST_P(PairForms, EitherDerGivesTheBlob) {
  const std::string& pem = RsaPemOfBits(GetParam());
  DWORD bits = 0;
  SecretBytes from_pkcs8;
  ASSERT_EQ(PrivateKeyInfoToBlob(BytesOf(Pkcs8DerOf(pem)), from_pkcs8, bits), KeyReading::kPair);
  EXPECT_EQ(bits, static_cast<DWORD>(GetParam()));
  EXPECT_EQ(TextOf(from_pkcs8.span()), PrivateKeyBlobOf(pem));
  SecretBytes from_pkcs1;
  ASSERT_EQ(RsaPrivateKeyToBlob(BytesOf(Pkcs1DerOf(pem)), from_pkcs1, bits), KeyReading::kPair);
  EXPECT_EQ(TextOf(from_pkcs1.span()), PrivateKeyBlobOf(pem));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PairForms, testing::Values(1024, 1040, 2048));

// A DER element's header for a content length, as DER writes it.
std::string Header(char tag, std::size_t length) {
  std::string header(1, tag);
  if (length < 0x80) {
    header.push_back(static_cast<char>(length));
  } else if (length < 0x100) {
    header += {'\x81', static_cast<char>(length)};
  } else {
    header += {'\x82', static_cast<char>(length >> 8U), static_cast<char>(length & 0xFFU)};
  }
  return header;
}

std::string Sequence(const std::string& content) { return Header(0x30, content.size()) + content; }

struct DamagedDer {
  const char* label;
  std::function<std::string(const std::string&)> damage;  // of a PKCS #8 DER pair
  KeyReading reading;
};

class DamagedPrivateKeyInfo : public testing::TestWithParam<DamagedDer> {};

TEST_P(DamagedPrivateKeyInfo, IsNotAPair) {
  const std::string der = GetParam().damage(Pkcs8DerOf(RsaPemOfBits(1024)));
  SecretBytes blob;
  DWORD bits = 0;
  EXPECT_EQ(PrivateKeyInfoToBlob(BytesOf(der), blob, bits), GetParam().reading);
  EXPECT_EQ(blob.size(), 0U);
}

// The PKCS #8 DER with the inner RSAPrivateKey's integers replaced.
std::string WithRsaKey(const std::string& pkcs8, const std::string& rsa_key) {
  // version (3 bytes) and the algorithm (15 bytes) stand before the key.
  const std::string head = pkcs8.substr(4, 3 + 15);
  return Sequence(head + Header(0x04, rsa_key.size()) + rsa_key);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedPrivateKeyInfo,
    testing::Values(DamagedDer{"cut_by_one",
                               [](const std::string& der) { return der.substr(0, der.size() - 1); },
                               KeyReading::kDamaged},
                    DamagedDer{"a_byte_after_it", [](const std::string& der) { return der + '\0'; },
                               KeyReading::kDamaged},
                    DamagedDer{"empty", [](const std::string&) { return std::string(); },
                               KeyReading::kDamaged},
                    DamagedDer{"version_2",
                               [](std::string der) {
                                 der[6] = 2;
                                 return der;
                               },
                               KeyReading::kDamaged},
                    DamagedDer{"another_algorithm",
                               [](std::string der) {
                                 der[19] = 0x02;  // 1.2.840.113549.1.1.2
                                 return der;
                               },
                               KeyReading::kNotRsa},
                    DamagedDer{"long_form_for_a_short_length",
                               [](const std::string& der) {
                                 return der.substr(0, 4) + "\x02\x81\x01" + der.substr(6);
                               },
                               KeyReading::kDamaged},
                    DamagedDer{"inner_key_not_a_sequence",
                               [](std::string der) {
                                 der[26] = 0x31;
                                 return der;
                               },
                               KeyReading::kDamaged},
                    DamagedDer{"negative_modulus",
                               [](const std::string& der) {
                                 const std::string key = std::string("\x02\x01\x00", 3) +
                                                         Header(0x02, 1) + "\x80" +
                                                         std::string("\x02\x01\x03", 3);
                                 return WithRsaKey(der, Sequence(key));
                               },
                               KeyReading::kDamaged},
                    DamagedDer{"a_zero_byte_der_leaves_out",
                               [](const std::string& der) {
                                 const std::string key = std::string("\x02\x01\x00", 3) +
                                                         std::string("\x02\x02\x00\x05", 4);
                                 return WithRsaKey(der, Sequence(key));
                               },
                               KeyReading::kDamaged},
                    DamagedDer{"more_than_two_primes",
                               [](const std::string& der) {
                                 std::string key = std::string("\x02\x01\x01", 3);
                                 for (int n = 0; n < 8; ++n) {
                                   key += std::string("\x02\x01\x05", 3);
                                 }
                                 return WithRsaKey(der, Sequence(key + Sequence("")));
                               },
                               KeyReading::kNotCarried}),
    [](const testing::TestParamInfo<DamagedDer>& case_info) {
      return std::string(case_info.param.label);
    });

struct ArmorCase {
  const char* label;
  const char* text;
  PemSearch search;
  const char* block_label;
  const char* base64;
  bool encrypted;
};

class PemArmorReading : public testing::TestWithParam<ArmorCase> {};

TEST_P(PemArmorReading, FindsTheFirstBlock) {
  PemBlock block;
  EXPECT_EQ(FirstPemBlock(GetParam().text, block), GetParam().search);
  if (GetParam().search == PemSearch::kFound) {
    EXPECT_EQ(block.label, GetParam().block_label);
    EXPECT_EQ(block.base64, GetParam().base64);
    EXPECT_EQ(block.encrypted, GetParam().encrypted);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PemArmorReading,
    testing::Values(
        ArmorCase{"plain", "-----BEGIN PRIVATE KEY-----\nAAAA\nBBBB\n-----END PRIVATE KEY-----\n",
                  PemSearch::kFound, "PRIVATE KEY", "AAAA\nBBBB\n", false},
        ArmorCase{"carriage_returns_and_blanks",
                  "-----BEGIN RSA PRIVATE KEY----- \r\nAAAA\r\n-----END RSA PRIVATE KEY-----\r\n",
                  PemSearch::kFound, "RSA PRIVATE KEY", "AAAA\r\n", false},
        ArmorCase{"text_before_and_after",
                  "Bag Attributes\n-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"
                  "more\n",
                  PemSearch::kFound, "PRIVATE KEY", "AAAA\n", false},
        ArmorCase{"no_line_end_at_the_end",
                  "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----", PemSearch::kFound,
                  "PRIVATE KEY", "AAAA\n", false},
        ArmorCase{
            "encrypted_headers",
            "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00"
            "\n\nAAAA\n-----END RSA PRIVATE KEY-----\n",
            PemSearch::kFound, "RSA PRIVATE KEY", "AAAA\n", true},
        ArmorCase{"no_block", "AAAA\nBBBB\n", PemSearch::kNoBlock, "", "", false},
        ArmorCase{"begin_inside_a_line", "x-----BEGIN PRIVATE KEY-----\n", PemSearch::kNoBlock, "",
                  "", false},
        ArmorCase{"no_end", "-----BEGIN PRIVATE KEY-----\nAAAA\n", PemSearch::kUnended, "", "",
                  false},
        ArmorCase{"another_end", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PUBLIC KEY-----\n",
                  PemSearch::kUnended, "", "", false}),
    [](const testing::TestParamInfo<ArmorCase>& case_info) {
      return std::string(case_info.param.label);
    });

// The alphabet, white space anywhere, padding only at the end, nothing else.
TEST(PemBase64, WholeGroupsAndWhiteSpace) {
  using std::string_view_literals::operator""sv;
  const std::pair<std::string_view, bool> cases[] = {
      {"QUJD", true},          {"QUI=", true},     {"QQ==", true}, {"QUJD\nRA==\n", true},
      {" Q U\tJ\r\nD ", true}, {"QQ=\n=\n", true}, {"", false},    {" \n", false},
      {"QUJ", false},       // not a whole group
      {"QUJDR", false},     // a digit alone
      {"Q===", false},      // three pads
      {"QUJD=", false},     // a pad after a whole group
      {"QQ==QUJD", false},  // data after the padding
      {"QQ===", false},     // a pad too many
      {"QQ==x", false},     // a digit after the padding
      {"QQ==!", false},     // a mark outside the alphabet
      {"QQ==\x0b", false},  // a control byte that is no white space
      {"QQ==\0"sv, false},  // a null byte
      {"QQ==\x80", false},  // a byte beyond ASCII
      {"QU=D", false},      // a pad inside a group
      {"QU*D", false},      // a mark outside the alphabet inside
  };
  for (const auto& [text, taken] : cases) {
    EXPECT_EQ(IsPemBase64(text), taken) << testing::PrintToString(std::string(text));
  }
}

}  // namespace
