// Key-blob headers the tools never write: refused at the import alike by both builds.
#include <cstdint>
#include <string>

#include "expected_output.h"
#include "independent_check.h"
#include "key_pairs.h"
#include "tool_harness.h"

namespace {

// The values of CryptoAPI's NTE_BAD_ codes, with which CheckKeyBlob answers and which the failure
// report must show.
constexpr std::uint32_t kBadLen = 0x80090004;
constexpr std::uint32_t kBadData = 0x80090005;
constexpr std::uint32_t kBadVer = 0x80090007;
constexpr std::uint32_t kBadAlgid = 0x80090008;
constexpr std::uint32_t kBadType = 0x8009000a;

// CryptoAPI algorithm identifiers. The check takes kCalgRc4 for the session key together with
// kCalgRsaKeyx for the wrapping; the other values are there to be refused.
constexpr std::uint32_t kCalgRc4 = 0x6801;
constexpr std::uint32_t kCalgDes = 0x6601;
constexpr std::uint32_t kCalgRc2 = 0x6602;
constexpr std::uint32_t kCalg3Des = 0x6603;
constexpr std::uint32_t kCalg3Des112 = 0x6609;
constexpr std::uint32_t kCalgMd2 = 0x8001;
constexpr std::uint32_t kCalgMd5 = 0x8003;
constexpr std::uint32_t kCalgHmac = 0x8009;
constexpr std::uint32_t kCalgRsaSign = 0x2400;
constexpr std::uint32_t kCalgRsaKeyx = 0xa400;

// The largest blob length the tools read at all.
constexpr std::uint32_t kLargestReadBlob = 12 + 16384 / 8;
// A body of whole pieces, the case in which a provider that took a block
// cipher's key would fail worst.
constexpr std::size_t kBodyLength = 2000;

// The least significant byte comes first: 140 gives 8c 00 00 00.
std::string LittleEndian32(std::uint32_t value) {
  std::string bytes;
  for (int n = 0; n < 4; ++n) {
    bytes.push_back(static_cast<char>((value >> (8 * n)) & 0xFFU));
  }
  return bytes;
}

// What a mutation starts from: a good file's blob and body, the pair it
// was written for and a pair of the other size.
struct GoodFile {
  // Without the length field in front of it, which Whole or WithLength adds again.
  std::string blob;
  std::string body;
  std::string pair;
  std::string other_pair;
};

std::string Whole(const std::string& blob, const std::string& body) {
  // The length always fits the blob given, so the tool reads a mutated blob to its end and has to
  // refuse it for what it holds.
  return LittleEndian32(static_cast<std::uint32_t>(blob.size())) + blob + body;
}

// Takes the blob by value, so the good one stays as it is for the next mutation.
std::string WithByte(std::string blob, std::size_t at, char byte) {
  blob[at] = byte;
  return blob;
}

// Offset 4 holds the session key's algorithm and offset 8 the wrapping one. Four bytes replace
// four, so the blob keeps its length.
std::string WithField(std::string blob, std::size_t at, std::uint32_t value) {
  blob.replace(at, 4, LittleEndian32(value));
  return blob;
}

// A blob made anew: the header for the algorithm, and the bytes wrapped
// with the public half of the pair alone.
std::string Crafted(const std::string& pair, const std::string& key, std::uint32_t algorithm) {
  // The count of 4 is needed: without it the string would end at the first zero byte, after two.
  // The bytes are the type, the version and the two reserved ones.
  return std::string("\x01\x02\x00\x00", 4) + LittleEndian32(algorithm) +
         LittleEndian32(kCalgRsaKeyx) + WrappedForPair(pair, key);
}

// The file's first four bytes say length; the bytes after them stay.
std::string WithLength(const GoodFile& good, std::uint32_t length) {
  // Length and blob may disagree here: one byte too many takes the body's first byte into the
  // blob. Even the largest length, 2060, finds enough bytes, as the smaller blob and the body make
  // 140 + 2000 = 2140. The refusal then comes from the blob check and not from a source that ends
  // early.
  return LittleEndian32(length) + good.blob + good.body;
}

std::string WithWrappedKey(const std::string& blob, char fill) {
  // Keeps the 12 header bytes and the length, so that under a good header only the unwrapping can
  // fail.
  return blob.substr(0, 12) + std::string(blob.size() - 12, fill);
}

struct Mutation {
  const char* label;
  // A function and not a finished file, because the good file exists only once SetUp has run for
  // the pair's size. As a plain function pointer it takes lambdas without captures only.
  std::string (*file)(const GoodFile& good);
  // The code of the first check that fails. algorithm_and_wrapped_key has two faults and must give
  // the algorithm's code, which pins the order of the checks.
  std::uint32_t code;
};

// The wrapped key stays good, so the refusal can only come from the algorithm field.
std::string SessionAlgorithm(const GoodFile& good, std::uint32_t algorithm) {
  return Whole(WithField(good.blob, 4, algorithm), good.body);
}

std::string WrappingAlgorithm(const GoodFile& good, std::uint32_t algorithm) {
  return Whole(WithField(good.blob, 8, algorithm), good.body);
}

// The key is properly wrapped and its header is good, so just its own length is wrong: 5 bytes
// unwrap to 40 bits, not 128. The longer keys of 17 and 32 bytes are made here too.
std::string ShortKey(const GoodFile& good, std::size_t length) {
  return Whole(Crafted(good.pair, PatternBytes(length, 61), kCalgRc4), good.body);
}

// clang-format off
const Mutation kMutations[] = {
    {"type_public_key_blob",     [](const GoodFile& g) { return Whole(WithByte(g.blob, 0, 0x06), g.body); }, kBadType},
    {"length_0",                 [](const GoodFile& g) { return WithLength(g, 0); }, kBadType},
    {"length_1",                 [](const GoodFile& g) { return WithLength(g, 1); }, kBadLen},
    {"length_11",                [](const GoodFile& g) { return WithLength(g, 11); }, kBadLen},
    {"length_12",                [](const GoodFile& g) { return WithLength(g, 12); }, kBadLen},
    {"length_one_short",         [](const GoodFile& g) { return WithLength(g, static_cast<std::uint32_t>(g.blob.size() - 1)); }, kBadLen},
    {"length_one_long",          [](const GoodFile& g) { return WithLength(g, static_cast<std::uint32_t>(g.blob.size() + 1)); }, kBadLen},
    {"length_largest_read",      [](const GoodFile& g) { return WithLength(g, kLargestReadBlob); }, kBadLen},
    {"length_the_rest_of_file",  [](const GoodFile& g) { return Whole((g.blob + g.body).substr(0, kLargestReadBlob), ""); }, kBadLen},
    {"good_blob_then_padding",   [](const GoodFile& g) { return Whole(g.blob + std::string(16, '\0'), g.body); }, kBadLen},
    {"blob_for_other_pair_size", [](const GoodFile& g) { return Whole(Crafted(g.other_pair, PatternBytes(16, 62), kCalgRc4), g.body); }, kBadLen},
    {"version_0",                [](const GoodFile& g) { return Whole(WithByte(g.blob, 1, 0x00), g.body); }, kBadVer},
    {"version_3",                [](const GoodFile& g) { return Whole(WithByte(g.blob, 1, 0x03), g.body); }, kBadVer},
    {"version_255",              [](const GoodFile& g) { return Whole(WithByte(g.blob, 1, '\xff'), g.body); }, kBadVer},
    {"reserved_low",             [](const GoodFile& g) { return Whole(WithByte(g.blob, 2, 0x01), g.body); }, kBadData},
    {"reserved_high",            [](const GoodFile& g) { return Whole(WithByte(g.blob, 3, '\x80'), g.body); }, kBadData},
    {"session_des",              [](const GoodFile& g) { return SessionAlgorithm(g, kCalgDes); }, kBadAlgid},
    {"session_rc2",              [](const GoodFile& g) { return SessionAlgorithm(g, kCalgRc2); }, kBadAlgid},
    {"session_rc2_empty_body",   [](const GoodFile& g) { return Whole(WithField(g.blob, 4, kCalgRc2), ""); }, kBadAlgid},
    {"session_3des",             [](const GoodFile& g) { return SessionAlgorithm(g, kCalg3Des); }, kBadAlgid},
    {"session_3des_112",         [](const GoodFile& g) { return SessionAlgorithm(g, kCalg3Des112); }, kBadAlgid},
    {"session_md2",              [](const GoodFile& g) { return SessionAlgorithm(g, kCalgMd2); }, kBadAlgid},
    {"session_md5",              [](const GoodFile& g) { return SessionAlgorithm(g, kCalgMd5); }, kBadAlgid},
    {"session_hmac",             [](const GoodFile& g) { return SessionAlgorithm(g, kCalgHmac); }, kBadAlgid},
    {"des_with_a_des_key",       [](const GoodFile& g) { return Whole(Crafted(g.pair, PatternBytes(8, 63), kCalgDes), g.body); }, kBadAlgid},
    {"3des_with_a_3des_key",     [](const GoodFile& g) { return Whole(Crafted(g.pair, PatternBytes(24, 64), kCalg3Des), g.body); }, kBadAlgid},
    {"wrapping_rsa_sign",        [](const GoodFile& g) { return WrappingAlgorithm(g, kCalgRsaSign); }, kBadAlgid},
    {"wrapping_0",               [](const GoodFile& g) { return WrappingAlgorithm(g, 0); }, kBadAlgid},
    {"wrapping_rc4",             [](const GoodFile& g) { return WrappingAlgorithm(g, kCalgRc4); }, kBadAlgid},
    {"wrapping_all_ones",        [](const GoodFile& g) { return WrappingAlgorithm(g, 0xFFFFFFFFU); }, kBadAlgid},
    {"algorithm_and_wrapped_key",[](const GoodFile& g) { return Whole(WithWrappedKey(WithField(g.blob, 4, kCalgDes), '\0'), g.body); }, kBadAlgid},
    {"wrapped_key_zero",         [](const GoodFile& g) { return Whole(WithWrappedKey(g.blob, '\0'), g.body); }, kBadData},
    {"wrapped_key_all_ones",     [](const GoodFile& g) { return Whole(WithWrappedKey(g.blob, '\xff'), g.body); }, kBadData},
    {"session_key_of_0_bytes",   [](const GoodFile& g) { return ShortKey(g, 0); }, kBadData},
    {"session_key_of_1_byte",    [](const GoodFile& g) { return ShortKey(g, 1); }, kBadData},
    {"session_key_of_5_bytes",   [](const GoodFile& g) { return ShortKey(g, 5); }, kBadData},
    {"session_key_of_15_bytes",  [](const GoodFile& g) { return ShortKey(g, 15); }, kBadData},
    {"session_key_of_17_bytes",  [](const GoodFile& g) { return ShortKey(g, 17); }, kBadData},
    {"session_key_of_32_bytes",  [](const GoodFile& g) { return ShortKey(g, 32); }, kBadData},
};
// clang-format on

class MutatedHeader : public ToolTest, public ::testing::WithParamInterface<int> {
 protected:
  // The user's pair of the size, and a good file written for it.
  void SetUp() override {
    const int bits = GetParam();
    good_.pair = RsaPemOfBits(bits);
    // Of another size in both runs, so that a blob wrapped for it has the wrong length: 396 bytes
    // where 140 are wanted, or the reverse.
    good_.other_pair = RsaPemOfBits(bits == 1024 ? 3072 : 1024);
    // Must come before the import, which takes a pair only into a container that has none.
    StartWithEmptyContainer();
    scratch_.Write("pair.pem", good_.pair);
    const ProcessResult imported = Run(Tool::kKey, {"import", "pair.pem"});
    ASSERT_EQ(imported.exit_status, 0) << imported.standard_error;

    plaintext_ = PatternBytes(kBodyLength, 60);
    scratch_.Write("plain.bin", plaintext_);
    // Run without a password argument, so that the file carries the key-blob header which the
    // mutations start from.
    const ProcessResult packed = Run(Tool::kPack, {"plain.bin", "good.bin"});
    ASSERT_EQ(packed.exit_status, 0) << packed.standard_error;
    const std::string file = scratch_.Read("good.bin");
    // 12 header bytes and the modulus: 140 for 1024 bits and 396 for 3072, so the body starts at
    // offset 144 or 400.
    const std::size_t blob_length = 12 + static_cast<std::size_t>(bits) / 8;
    // Stops here if the layout is not the expected one; the cuts below would otherwise put blob
    // and body apart in the wrong place.
    ASSERT_EQ(file.substr(0, 4), LittleEndian32(static_cast<std::uint32_t>(blob_length)));
    good_.blob = file.substr(4, blob_length);
    good_.body = file.substr(4 + blob_length);
  }

  GoodFile good_;
  std::string plaintext_;
};

TEST_P(MutatedHeader, RefusedWithItsFirstCode) {
  for (const Mutation& mutation : kMutations) {
    SCOPED_TRACE(mutation.label);
    // Each mutation has its own source and destination names, so no run meets a file left by the
    // one before.
    const std::string name = std::string(mutation.label) + ".bin";
    const std::string out = std::string(mutation.label) + ".out";
    scratch_.Write(name, mutation.file(good_));
    const ProcessResult result = Run(Tool::kUnpack, {name, out});
    // A refusal has to be an ordinary exit, so a crash on a malformed header is caught here.
    EXPECT_EQ(result.signal, 0);
    // The opening lines and nothing more: both files are open by the time the header is refused.
    EXPECT_EQ(result.standard_output, UnpackOpenedLines(name, out));
    // The text is the same for every mutation, so the code alone shows which check refused the
    // blob.
    EXPECT_EQ(result.standard_error,
              FailureReports(Tool::kUnpack, "Error during CryptImportKey!/n", mutation.code));
    // A failure inside the file routine gives 3, where the front end's guards give 2.
    EXPECT_EQ(result.exit_status, 3);
    // No deciphered byte may reach the destination after a refused header.
    EXPECT_EQ(scratch_.Read(out), "");
  }
}

// The control: a blob made anew the same way, for a key of 128 bits, is
// one the tools could have written, and its body deciphers.
TEST_P(MutatedHeader, BlobMadeAnewForA128BitKeyIsTaken) {
  const std::string key = PatternBytes(16, 65);
  scratch_.Write("body.plain", plaintext_);
  // OpenSSL enciphers the body, so the expected bytes do not rest on the tools' own encryption.
  const std::string body = OpensslRc4(scratch_.PathOf("body.plain"), HexOf(key));
  // Made by the same Crafted call as the ShortKey cases, but with 16 bytes of key. Its success
  // shows that those are refused for their length and not for the way they are built.
  scratch_.Write("anew.bin", Whole(Crafted(good_.pair, key, kCalgRc4), body));
  const ProcessResult result = Run(Tool::kUnpack, {"anew.bin", "anew.out"});
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(scratch_.Read("anew.out"), plaintext_);
}

// Two sizes, because the wanted blob length follows the pair; a length fixed for one of them would
// fail with the other.
INSTANTIATE_TEST_SUITE_P(PairSizes, MutatedHeader, ::testing::Values(1024, 3072),
                         [](const ::testing::TestParamInfo<int>& size) {
                           // Names the runs Pair1024 and Pair3072 instead of by their index.
                           return "Pair" + std::to_string(size.param);
                         });

}  // namespace
