// vaultkey import: the forms of an RSA pair it takes, everything it
// refuses, and a pair moved from one home to another.
#include <filesystem>
#include <functional>
#include <map>

#include "expected_output.h"
#include "key_pairs.h"
#include "scratch_directory.h"
#include "tool_harness.h"
#include "vaultkey_output.h"

namespace {

std::string WithCarriageReturns(const std::string& text) {
  std::string with;
  for (const char character : text) {
    if (character == '\n') {
      with.push_back('\r');
    }
    with.push_back(character);
  }
  return with;
}

// The text as an editor saves it as "Unicode": UTF-16 in the order given,
// after its byte-order mark.
std::string AsUtf16(const std::string& text, bool little_endian) {
  std::string saved = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char character : text) {
    saved += little_endian ? std::string{character, '\0'} : std::string{'\0', character};
  }
  return saved;
}

// The test pair in whichever of its two forms ends its base64 text with
// padding (their DER lengths differ by 26, so one of them does).
const std::string& PaddedPem() {
  static const std::string pem = [] {
    const std::string& pkcs8 = RsaPemOfBits(2048);
    return pkcs8[pkcs8.rfind("\n-----END") - 1] == '=' ? pkcs8 : PemAs(pkcs8, PemForm::kPkcs1);
  }();
  return pem;
}

// The PEM text with its block's base64 text changed at its end: the last
// characters taken away, then the text inserted.
std::string AtTheEndOfTheBase64(const std::string& pem, std::size_t taken_away,
                                const std::string& inserted) {
  const std::size_t end = pem.rfind("\n-----END");
  return pem.substr(0, end - taken_away) + inserted + pem.substr(end);
}

class VaultkeyImport : public ToolTest {
 protected:
  void SetUp() override { StartWithEmptyContainer(); }

  ProcessResult Key(const std::vector<std::string>& arguments, const ToolOptions& options = {}) {
    return Run(Tool::kKey, arguments, options);
  }

  // Nothing was made: nothing in the empty container for the Linux build,
  // no pair in the one container of a foreign build.
  void ExpectNothingMade() {
    if (RunningForeignBuild()) {
      EXPECT_EQ(Key({"show"}).exit_status, 3);
    } else {
      EXPECT_TRUE(std::filesystem::is_empty(ContainerPath()));
    }
  }
};

struct TakenCase {
  const char* label;
  int bits;
  std::function<std::string(const std::string&)> form;  // of a PKCS #8 PEM pair
};

class VaultkeyTakes : public VaultkeyImport, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(VaultkeyTakes, BecomesThePair) {
  const std::string& pair = RsaPemOfBits(GetParam().bits);
  scratch_.Write("in.pem", GetParam().form(pair));
  const std::string line = FingerprintOf(pair);

  const ProcessResult imported = Key({"import", "in.pem"});
  EXPECT_EQ(imported.standard_output, ImportedLine(line));
  EXPECT_EQ(imported.standard_error, "");
  EXPECT_EQ(imported.exit_status, 0);
  EXPECT_EQ(Key({"show"}).standard_output, line + "\n");
  if (!RunningForeignBuild()) {
    EXPECT_EQ(scratch_.Read("home/.local/share/vaultpack/exchange-key.pem"), pair);
    EXPECT_EQ(scratch_.ModeOf("home/.local/share/vaultpack/exchange-key.pem"), 0600U);
    EXPECT_EQ(scratch_.ModeOf("home/.local/share/vaultpack"), 0700U);
  }
  // Exported again, it is the file OpenSSL writes for it.
  const ProcessResult exported = Key({"export", "out.pem"});
  EXPECT_EQ(exported.exit_status, 0) << exported.standard_error;
  EXPECT_EQ(scratch_.Read("out.pem"), pair);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, VaultkeyTakes,
    ::testing::Values(
        TakenCase{"pkcs8_2048", 2048, [](const std::string& pem) { return pem; }},
        TakenCase{"pkcs1_2048", 2048,
                  [](const std::string& pem) { return PemAs(pem, PemForm::kPkcs1); }},
        TakenCase{"pkcs8_1024", 1024, [](const std::string& pem) { return pem; }},
        TakenCase{"pkcs1_1040", 1040,
                  [](const std::string& pem) { return PemAs(pem, PemForm::kPkcs1); }},
        TakenCase{"crlf_line_ends", 2048,
                  [](const std::string& pem) { return WithCarriageReturns(pem); }},
        TakenCase{"white_space_after_the_padding", 2048,
                  [](const std::string& /*pem*/) {
                    return AtTheEndOfTheBase64(PaddedPem(), 0, " \t \r\n\n");
                  }},
        TakenCase{"text_before_the_block", 2048,
                  [](const std::string& pem) {
                    return "Bag Attributes\n    localKeyID: 01 02 03\nKey Attributes: <none>\n" +
                           pem;
                  }},
        // As many servers keep them: the certificate, then its key.
        TakenCase{"certificate_then_key", 2048,
                  [](const std::string& pem) { return CertificatePemOf(pem) + pem; }},
        TakenCase{"key_then_certificate_and_public_key", 2048,
                  [](const std::string& pem) {
                    return pem + CertificatePemOf(pem) + PemAs(pem, PemForm::kPublic);
                  }},
        TakenCase{"utf8_byte_order_mark", 2048,
                  [](const std::string& pem) { return "\xEF\xBB\xBF" + pem; }},
        TakenCase{"utf16_little_endian_crlf", 2048,
                  [](const std::string& pem) { return AsUtf16(WithCarriageReturns(pem), true); }},
        TakenCase{"utf16_big_endian", 2048,
                  [](const std::string& pem) { return AsUtf16(pem, false); }}),
    LabelOfCase());

struct RefusedCase {
  const char* label;
  std::function<std::string()> contents;
  const char* message;  // after "The file in.pem "
};

class VaultkeyRefuses : public VaultkeyImport, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(VaultkeyRefuses, SaysWhy) {
  scratch_.Write("in.pem", GetParam().contents());
  const ProcessResult imported = Key({"import", "in.pem"});
  EXPECT_EQ(imported.standard_output, "");
  EXPECT_EQ(imported.standard_error, std::string("The file in.pem ") + GetParam().message);
  EXPECT_EQ(imported.exit_status, 3);
  ExpectNothingMade();
}

// A "PRIVATE KEY" block around the base64 text.
std::string Pkcs8Block(const std::string& base64) {
  return "-----BEGIN PRIVATE KEY-----\n" + base64 + "\n-----END PRIVATE KEY-----\n";
}

INSTANTIATE_TEST_SUITE_P(
    Contents, VaultkeyRefuses,
    ::testing::Values(
        RefusedCase{"ec_pair", [] { return NewEcPem(); },
                    "holds a private key that is not an RSA key.\n"},
        RefusedCase{"public_key_only", [] { return PemAs(RsaPemOfBits(2048), PemForm::kPublic); },
                    "holds a public key or a certificate, not a key-exchange pair: the private key "
                    "is needed.\n"},
        RefusedCase{"encrypted_pkcs8_without_a_passphrase",
                    [] { return PemAs(RsaPemOfBits(2048), PemForm::kEncryptedPkcs8); },
                    "holds an encrypted private key, and a passphrase is needed to read it: give "
                    "it through VAULTPACK_PASSWORD_FD (\"VAULTPACK_PASSWORD_FD=3 vaultkey import "
                    "<file> 3<passphrase.txt\") or run vaultkey import on a terminal; nothing has "
                    "been imported.\n"},
        RefusedCase{"encrypted_in_the_old_pem_form",
                    [] { return PemAs(RsaPemOfBits(2048), PemForm::kEncryptedPkcs1); },
                    "holds a private key encrypted in the old PEM form (\"Proc-Type: "
                    "4,ENCRYPTED\"); vaultkey import takes an encrypted PKCS #8 key (\"openssl "
                    "pkcs8 -topk8 -v2 aes-256-cbc -in <file> -out <new file>\" writes one) or an "
                    "unencrypted one.\n"},
        RefusedCase{"rsa_512", [] { return NewRsaPem(512, PemForm::kPkcs8); },
                    "holds an RSA pair of 512 bits; vaultkey takes pairs of 1024 to 16384 "
                    "bits.\n"},
        RefusedCase{"rsa_1500_not_a_multiple_of_16",
                    [] { return NewRsaPem(1500, PemForm::kPkcs8); },
                    "holds an RSA pair that the platform's key blob cannot carry (more than two "
                    "primes, a size that is not a multiple of 16 bits, a public exponent of more "
                    "than 32 bits, or primes of unequal size).\n"},
        RefusedCase{"der_not_pem", [] { return Pkcs8DerOf(RsaPemOfBits(2048)); },
                    "holds no PEM private key.\n"},
        RefusedCase{"garbage", [] { return PatternBytes(700, 3); }, "holds no PEM private key.\n"},
        RefusedCase{"empty", [] { return std::string(); }, "holds no PEM private key.\n"},
        RefusedCase{"no_end_line",
                    [] {
                      const std::string& pem = RsaPemOfBits(2048);
                      return pem.substr(0, pem.find("-----END"));
                    },
                    "holds a damaged private key.\n"},
        RefusedCase{"damaged_base64",
                    [] { return Pkcs8Block("MIIE*vQIBADANBgkqhkiG9w0BAQEFAASC"); },
                    "holds a damaged private key.\n"},
        RefusedCase{"cut_short", [] { return Pkcs8Block("MIIEvQIBADANBgkqhkiG9w0BAQEFAASC"); },
                    "holds a damaged private key.\n"},
        // Base64 is judged before the platform decodes it, whose decoders
        // differ in what they pass over after the padding.
        RefusedCase{"base64_data_after_the_padding",
                    [] { return AtTheEndOfTheBase64(PaddedPem(), 0, "AAAA"); },
                    "holds a damaged private key.\n"},
        RefusedCase{"base64_a_pad_too_many",
                    [] { return AtTheEndOfTheBase64(PaddedPem(), 0, "="); },
                    "holds a damaged private key.\n"},
        RefusedCase{"base64_a_mark_after_the_padding",
                    [] { return AtTheEndOfTheBase64(PaddedPem(), 0, "!"); },
                    "holds a damaged private key.\n"},
        RefusedCase{"base64_a_control_byte_after_the_padding",
                    [] { return AtTheEndOfTheBase64(PaddedPem(), 0, "\x0b"); },
                    "holds a damaged private key.\n"},
        RefusedCase{"base64_a_null_byte_after_the_padding",
                    [] { return AtTheEndOfTheBase64(PaddedPem(), 0, std::string(1, '\0')); },
                    "holds a damaged private key.\n"},
        RefusedCase{"base64_non_ascii_after_padding",
                    [] { return AtTheEndOfTheBase64(PaddedPem(), 0, "\x80"); },
                    "holds a damaged private key.\n"},
        RefusedCase{"base64_without_its_padding",
                    [] {
                      const std::string& pem = PaddedPem();
                      const std::size_t end = pem.rfind("\n-----END");
                      const std::size_t pads = pem[end - 2] == '=' ? 2 : 1;
                      return AtTheEndOfTheBase64(pem, pads, "");
                    },
                    "holds a damaged private key.\n"},
        RefusedCase{"base64_a_pad_inside_the_text",
                    [] {
                      std::string pem = PaddedPem();
                      pem[pem.find('\n') + 10] = '=';
                      return pem;
                    },
                    "holds a damaged private key.\n"},
        RefusedCase{"base64_after_encrypted_padding",
                    [] {
                      return AtTheEndOfTheBase64(
                          PemAs(RsaPemOfBits(2048), PemForm::kEncryptedPkcs8), 0, "=junk!");
                    },
                    "holds a damaged private key.\n"},
        RefusedCase{"openssh_block",
                    [] {
                      return std::string(
                          "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n"
                          "-----END OPENSSH PRIVATE KEY-----\n");
                    },
                    "holds a \"OPENSSH PRIVATE KEY\" block, not an RSA private key in PKCS #8 "
                    "(\"PRIVATE KEY\") or PKCS #1 (\"RSA PRIVATE KEY\") form.\n"},
        RefusedCase{
            "two_private_keys",
            [] { return RsaPemOfBits(2048) + NewRsaPem(2048, PemForm::kPkcs1); },
            "holds more than one private key; vaultkey import takes a file that holds one "
            "alone (\"openssl pkey -in <file> -out <new file>\" writes the first of them to "
            "a file of its own).\n"},
        RefusedCase{
            "a_certificate_and_two_private_keys",
            [] { return CertificatePemOf(RsaPemOfBits(2048)) + NewEcPem() + RsaPemOfBits(2048); },
            "holds more than one private key; vaultkey import takes a file that holds one "
            "alone (\"openssl pkey -in <file> -out <new file>\" writes the first of them to "
            "a file of its own).\n"},
        RefusedCase{"a_certificate_alone", [] { return CertificatePemOf(RsaPemOfBits(2048)); },
                    "holds a public key or a certificate, not a key-exchange pair: the private key "
                    "is needed.\n"},
        RefusedCase{"larger_than_a_key_file",
                    [] { return RsaPemOfBits(2048) + std::string(70000, '\n'); },
                    "is larger than any key file (64 KiB); nothing has been imported.\n"}),
    LabelOfCase());

// Numbers that make no pair, each with its reason: the Windows provider would take them all.
std::string Changed(NumberChange change) {
  return PemWithChangedNumber(RsaPemOfBits(1024), change);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, VaultkeyRefuses,
    ::testing::Values(
        RefusedCase{"exponent_one", [] { return Changed(NumberChange::kExponentOne); },
                    "holds an RSA pair whose public exponent is 1, below 3; nothing has been "
                    "imported.\n"},
        RefusedCase{"exponent_zero", [] { return Changed(NumberChange::kExponentZero); },
                    "holds an RSA pair whose public exponent is 0, below 3; nothing has been "
                    "imported.\n"},
        RefusedCase{"exponent_even", [] { return Changed(NumberChange::kExponentEven); },
                    "holds an RSA pair whose public exponent is 65538, an even number; nothing has "
                    "been imported.\n"},
        RefusedCase{"primes_not_the_modulus",
                    [] { return Changed(NumberChange::kPrimesNotModulus); },
                    "holds an RSA pair whose primes do not multiply to its modulus; nothing has "
                    "been imported.\n"},
        RefusedCase{"halves_of_two_pairs", [] { return MismatchedRsaPem(1024); },
                    "holds an RSA pair whose primes do not multiply to its modulus; nothing has "
                    "been imported.\n"},
        RefusedCase{"wrong_d_with_good_crt_values",
                    [] { return Changed(NumberChange::kPrivateExponent); },
                    "holds an RSA pair whose private exponent does not undo its public exponent "
                    "(d * e is not 1 modulo lcm(p - 1, q - 1)); nothing has been imported.\n"},
        RefusedCase{"wrong_first_crt_exponent",
                    [] { return Changed(NumberChange::kFirstCrtExponent); },
                    "holds an RSA pair whose first CRT exponent is not d mod (p - 1); nothing has "
                    "been imported.\n"},
        RefusedCase{"wrong_second_crt_exponent",
                    [] { return Changed(NumberChange::kSecondCrtExponent); },
                    "holds an RSA pair whose second CRT exponent is not d mod (q - 1); nothing has "
                    "been imported.\n"},
        RefusedCase{"wrong_coefficient", [] { return Changed(NumberChange::kCoefficient); },
                    "holds an RSA pair whose CRT coefficient is not the inverse of q modulo p; "
                    "nothing has been imported.\n"}),
    LabelOfCase());

TEST_F(VaultkeyImport, NeverReplacesAPair) {
  ASSERT_EQ(Key({"create"}).exit_status, 0);
  const std::string before = Key({"show"}).standard_output;
  const std::string line = before.substr(0, before.size() - 1);
  scratch_.Write("in.pem", RsaPemOfBits(2048));

  const ProcessResult imported = Key({"import", "in.pem"});
  EXPECT_EQ(imported.standard_output, "");
  EXPECT_EQ(imported.standard_error, ImportRefusedLines(line));
  EXPECT_EQ(imported.exit_status, 2);
  EXPECT_EQ(Key({"show"}).standard_output, before);
}

TEST_F(VaultkeyImport, AMissingFileFails) {
  const ProcessResult imported = Key({"import", "absent.pem"});
  EXPECT_EQ(imported.standard_output, "");
  EXPECT_EQ(imported.standard_error, ErrorReport("The file absent.pem cannot be opened.\n", 2));
  EXPECT_EQ(imported.exit_status, 3);
  ExpectNothingMade();
}

// A pair exported in one home and imported in another restores there what
// was protected without a password in the first.
TEST_F(VaultkeyImport, MovedPairRestoresFiles) {
  SKIP_FOR_FOREIGN_BUILD();
  scratch_.MakeDirectory("other", 0700);
  const ToolOptions other = {.home = scratch_.PathOf("other")};
  const std::string source = PatternBytes(2500, 9);
  scratch_.Write("plain.bin", source);
  PlantTestPair();
  ASSERT_EQ(Run(Tool::kPack, {"plain.bin", "packed.bin"}).exit_status, 0);
  ASSERT_EQ(Key({"export", "moved.pem"}).exit_status, 0);

  // Without the pair the other home cannot restore the file.
  EXPECT_EQ(Run(Tool::kUnpack, {"packed.bin", "not-restored.bin"}, other).exit_status, 3);
  const ProcessResult imported = Key({"import", "moved.pem"}, other);
  EXPECT_EQ(imported.exit_status, 0) << imported.standard_error;
  EXPECT_EQ(Key({"show"}, other).standard_output, Key({"show"}).standard_output);
  ASSERT_EQ(Run(Tool::kUnpack, {"packed.bin", "restored.bin"}, other).exit_status, 0);
  EXPECT_EQ(scratch_.Read("restored.bin"), source);
}

// The pair moves through a pipe, from an export to /dev/stdout straight into
// an import from /dev/stdin in another home.
TEST_F(VaultkeyImport, APairMovesThroughAPipe) {
  SKIP_FOR_FOREIGN_BUILD();
  PlantTestPair();
  scratch_.MakeDirectory("other", 0700);
  ProcessOptions options;
  options.environment = ToolEnvironment(home_);
  options.environment.push_back("OTHER_HOME=" + scratch_.PathOf("other"));
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::filesystem::remove_all(scratch_.PathOf("other/.local"));
    const ProcessResult piped = RunProcess(
        {"/bin/sh", "-c",
         "\"$0\" export /dev/stdout 2>/dev/null | HOME=\"$OTHER_HOME\" \"$0\" import /dev/stdin",
         BuiltProgram(Tool::kKey)},
        options);
    EXPECT_EQ(piped.exit_status, 0) << piped.standard_error;
    EXPECT_EQ(Key({"show"}, {.home = scratch_.PathOf("other")}).standard_output,
              Key({"show"}).standard_output);
  }
}

}  // namespace
