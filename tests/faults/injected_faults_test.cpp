// Every failure of every step, reached by failing one of its calls: that step's report with its
// code, the front end's, status 3, and only what was written before. Releases that cannot fail
// here (they only free memory) have no row.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "fault_fixture.h"
#include "files/file_object.h"
#include "provider/crypt_objects.h"
#include "sanitizer_build.h"

namespace {

// Runs the two tools as separate processes with one chosen call made to fail, and checks that the
// run ends with the report of the step that made the call. A FaultCase holds the call and the
// expected outcome; FaultVariables turns its Fault into the injector's variables, and
// ExpectTheStepsReport starts the tool and compares status, output and the file left behind. The
// shared reference, built before a suite's tests and deleted after them, supplies inputs, a key
// container and the bytes that partial output is held against. The ordinals count calls in the
// order the tools make them, so a change there can move a fault to another step.
enum class Mode { kPassword, kKeyBlob };
// kWithPair runs in the reference's home, where the clean key-blob run has left its pair. kEmpty
// runs with a home path inside the case's new scratch directory, so the tool takes the path that
// makes the container and the pair.
enum class Container { kWithPair, kEmpty };
// kHeaderOnly cuts an encrypted file to its first 4 bytes, the blob's length, so that reading the
// blob needs another read call.
enum class Source { kWhole, kHeaderOnly, kSmall };
// kNoFile demands that the destination is absent. kPrefix is the weaker demand: the file may be
// absent, but if it exists its contents are checked.
enum class Left { kNoFile, kPrefix };

// The files the faults hit, named so that a path filter finds only them.
constexpr const char* kSourceName = "fault-source.bin";
// The filter matches a part of the path, so neither file name may be contained in the other, or a
// fault meant for one file would count calls on both.
constexpr const char* kDestinationName = "fault-destination.bin";
// The clean run and the password cases must use the same password: what a failed vaultpack run
// leaves is compared byte for byte with the clean run's file.
constexpr const char* kPassword = "fault-password";
// Long enough for the files' own buffers to fill and be written out
// inside the piece loop, not only when the destination is closed.
constexpr std::size_t kPlaintextLength = 300000;
// With the 4 bytes of length before it, the blob puts the first encrypted piece at offset 400 of a
// key-blob file. The malloc rows also find the blob's buffer by this size, and SetUpTestSuite
// checks the value against a real file.
constexpr std::uint32_t kBlobLength = 396;
// The size of a file object's buffer.
constexpr long kFileBufferSize = static_cast<long>(FileObject::kBufferCapacity);

// A destination's first kWriteThroughLength bytes go a write each, later ones are held back.
constexpr int PiecesWrittenThrough(std::uint64_t before) {
  // Counts the 1000-byte pieces that start below the limit when the first one starts at offset
  // before. With a limit of 4096, for example, a start at 0 gives offsets 0, 1000, 2000, 3000 and
  // 4000, so 5 pieces, while a start at 400 gives 400, 1400, 2400 and 3400, so 4.
  int pieces = 0;
  // The test is on where a piece starts, so a piece that crosses the limit still counts as one
  // write of its own.
  for (std::uint64_t at = before; at < kWriteThroughLength; at += 1000) {
    ++pieces;
  }
  return pieces;
}
// Password mode and vaultunpack: pieces only.
constexpr int kWritesThrough = PiecesWrittenThrough(0);
// Key-blob vaultpack: the header's length, the blob, then pieces.
constexpr int kKeyBlobWritesThrough = 2 + PiecesWrittenThrough(4 + kBlobLength);

// Expected when a cryptographic library call inside a provider step fails. File failures are
// expected with small codes instead, such as 5 for EACCES or 0x70 for ENOSPC.
constexpr std::uint32_t kNteFail = 0x80090020;
// For a provider, hash, key or keystream object that cannot be allocated. A file object that
// cannot be allocated is reported with 8 instead, as the PackDestinationObject row shows.
constexpr std::uint32_t kNteNoMemory = 0x8009000e;
// For a failed malloc of one of the tools' own buffers, which is a different code from that of a
// failed provider object.
constexpr std::uint32_t kOutOfMemory = 0x8007000e;
// The same code is expected whether the key file cannot be opened, read or parsed, so those rows
// differ in the call they fail and not in the outcome.
constexpr std::uint32_t kKeysetEntryBad = 0x8009001a;

// The objects that the provider layer allocates with the non-throwing new.
enum class Object { kNone, kFile, kProvider, kHash, kKey, kKeystream };

// One call to fail: the operation's name, which of its calls, and optional filters. The defaults
// make {"MD5_Init"} mean the first MD5_Init call with no filter.
struct Fault {
  const char* operation;
  // Counts from 1, among the calls that pass the path and size filters. A read row with at 2 and
  // the source's name is thus the second read of the source, whatever else was read before.
  int at = 1;
  // Null means that no path filter is sent to the injector.
  const char* path = nullptr;
  // A negative size means no filter. Allocation rows need one to single out their buffer: 1008
  // finds vaultpack's piece buffer and 1000 vaultunpack's, while the blob's buffer is found by
  // kBlobLength.
  long size = -1;
  // Passed on as a symbolic name such as "EIO". Null leaves it unset, as in the rows for
  // allocations and library calls.
  const char* error_number = nullptr;
  Object object = Object::kNone;  // for "new": the at-th object of this kind
};

// The size stays at -1 and at counts objects of one kind here. FaultVariables later replaces both
// with what the injector can match, because it sees sizes and not types.
Fault NewFault(Object object, int at) { return {"new", at, nullptr, -1, nullptr, object}; }

// Laid out in the order the table reads best in.
struct FaultCase {  // NOLINT(clang-analyzer-optin.performance.Padding)
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  Tool tool;
  Mode mode;
  Fault fault;
  // Must match the tool's text to the character, odd endings included, because the whole of
  // standard error is compared for equality.
  const char* report;         // the failing step's text
  // Follows from the failed call's error and the step that made it. EIO on a file gives 0x45d in
  // the rows, but an unreadable key file gives kKeysetEntryBad.
  std::uint32_t code;         // its code, which the front end reports too
  // Shows how far the run got before the failure. kSourceLine and kDestinationLine stand for lines
  // with a file name in them, which ExpectedLastLine fills in.
  const char* last_progress;  // the last line on standard output; "" for none
  // Rows that fail before the destination is created override this with kNoFile.
  // PackStatDestination keeps the default, since there the open has already succeeded.
  Left left = Left::kPrefix;
  Container container = Container::kWithPair;
  Source source = Source::kWhole;
};

// The wording depends on the tool, so a constant in the table could not serve both. The space
// before the line break is part of the expected output.
std::string SourceOpened(Tool tool) {
  return tool == Tool::kPack
             ? std::string("The source plaintext file, ") + kSourceName + ", is open. \n"
             : std::string("The source encrypted file, ") + kSourceName + ", is open. \n";
}
const std::string kDestinationOpened =
    std::string("The destination file, ") + kDestinationName + ", is open. \n";
// The last line expected from vaultunpack for the faults in its later steps too, from the hash
// through to closing the destination, so those rows are told apart by their reports alone.
constexpr const char* kAcquired = "A cryptographic provider has been acquired. \n";
// The rows expect no further progress line from vaultpack while it reads, encrypts, writes and
// closes. Faults in the first read and in the final close therefore share this line.
constexpr const char* kPackBuffer = "Memory has been allocated for the buffer. \n";
// A marker and not real output: ExpectedLastLine compares its text and puts the full line in its
// place. It must differ from the lines the tools print.
constexpr const char* kSourceLine = "<source>";
constexpr const char* kDestinationLine = "<destination>";

constexpr Tool P = Tool::kPack;
constexpr Tool U = Tool::kUnpack;
constexpr Mode PW = Mode::kPassword;
constexpr Mode KB = Mode::kKeyBlob;

// clang-format off
const FaultCase kCases[] = {
    // vaultpack, password mode
    {"PackOpenSource",            P, PW, {"open", 2, kSourceName, -1, "EACCES"},                               "Error opening source plaintext file!\n",                5,               "",                                   Left::kNoFile},
    {"PackStatSource",            P, PW, {"fstat", 4, kSourceName, -1, "EIO"},                                 "Error opening source plaintext file!\n",                0x45d,           "",                                   Left::kNoFile},
    {"PackSourceBuffer",          P, PW, {"new_array", 2, nullptr, kFileBufferSize},                           "Error opening source plaintext file!\n",                8,               "",                                   Left::kNoFile},
    {"PackOpenDestination",       P, PW, {"open", 1, kDestinationName, -1, "EROFS"},                           "Error opening destination file!\n",                     0x13,            kSourceLine,                          Left::kNoFile},
    {"PackStatDestination",       P, PW, {"fstat", 1, kDestinationName, -1, "EIO"},                            "Error opening destination file!\n",                     0x45d,           kSourceLine},
    {"PackDestinationObject",     P, PW, NewFault(Object::kFile, 4),                                           "Error opening destination file!\n",                     8,               kSourceLine},
    {"PackAcquireMemory",         P, PW, NewFault(Object::kProvider, 1),                                       "Error during CryptAcquireContext!\n",                   kNteNoMemory,    kDestinationLine},
    {"PackHashObject",            P, PW, NewFault(Object::kHash, 1),                                           "Error during CryptCreateHash!\n",                       kNteNoMemory,    kAcquired},
    {"PackHashInit",              P, PW, {"MD5_Init"},                                                         "Error during CryptCreateHash!\n",                       kNteFail,        kAcquired},
    {"PackHashData",              P, PW, {"MD5_Update"},                                                       "Error during CryptHashData. \n",                        kNteFail,        "A hash object has been created. \n"},
    {"PackDeriveFinal",           P, PW, {"MD5_Final"},                                                        "Error during CryptDeriveKey!\n",                        kNteFail,        "The password has been added to the hash. \n"},
    {"PackDeriveKeyObject",       P, PW, NewFault(Object::kKey, 1),                                            "Error during CryptDeriveKey!\n",                        kNteNoMemory,    "The password has been added to the hash. \n"},
    {"PackDeriveKeystream",       P, PW, NewFault(Object::kKeystream, 1),                                      "Error during CryptDeriveKey!\n",                        kNteNoMemory,    "The password has been added to the hash. \n"},
    {"PackBuffer",                P, PW, {"malloc", 1, nullptr, 1008},                                         "Out of memory. \n",                                     kOutOfMemory,    "An encryption key is derived from the password hash. \n"},
    {"PackReadFirst",             P, PW, {"read", 1, kSourceName, -1, "EIO"},                                  "Error reading plaintext!\n",                            0x45d,           kPackBuffer},
    {"PackReadLater",             P, PW, {"read", 2, kSourceName, -1, "EIO"},                                  "Error reading plaintext!\n",                            0x45d,           kPackBuffer},
    {"PackFirstPieceWrite",       P, PW, {"write", 1, kDestinationName, -1, "ENOSPC"},                         "Error writing ciphertext.\n",                           0x70,            kPackBuffer},
    {"PackWriteInLoop",           P, PW, {"write", kWritesThrough + 1, kDestinationName, -1, "ENOSPC"},        "Error writing ciphertext.\n",                           0x70,            kPackBuffer},
    {"PackWriteAtClose",          P, PW, {"write", kWritesThrough + 2, kDestinationName, -1, "ENOSPC"},        "Error writing ciphertext.\n",                           0x70,            kPackBuffer},
    {"PackCloseDestination",      P, PW, {"close", 1, kDestinationName, -1, "EIO"},                            "Error writing ciphertext.\n",                           0x45d,           kPackBuffer},

    // vaultpack, key-blob mode, with the user's pair in the container
    {"PackSessionKeyRandom",      P, KB, {"RAND_bytes"},                                                       "Error during CryptGenKey. \n",                          kNteFail,        kAcquired},
    {"PackSessionKeyObject",      P, KB, NewFault(Object::kKey, 1),                                            "Error during CryptGenKey. \n",                          kNteNoMemory,    kAcquired},
    {"PackUserKeyOpen",           P, KB, {"open", 1, kKeyFileName, -1, "EACCES"},                              "User public key is not available and may not exist.\n", kKeysetEntryBad, "A session key has been created. \n"},
    {"PackUserKeyRead",           P, KB, {"read", 1, kKeyFileName, -1, "EIO"},                                 "User public key is not available and may not exist.\n", kKeysetEntryBad, "A session key has been created. \n"},
    {"PackUserKeyParse",          P, KB, {"PEM_bytes_read_bio_secmem"},                                        "User public key is not available and may not exist.\n", kKeysetEntryBad, "A session key has been created. \n"},
    {"PackUserKeyObject",         P, KB, NewFault(Object::kKey, 2),                                            "User public key is not available and may not exist.\n", kNteNoMemory,    "A session key has been created. \n"},
    {"PackBlobLength",            P, KB, {"EVP_PKEY_get_size"},                                                "Error computing BLOB length! \n",                       0x80090015,      "The user public key has been retrieved. \n"},
    {"PackBlobBuffer",            P, KB, {"malloc", 1, nullptr, kBlobLength},                                  "Out of memory. \n",                                     kOutOfMemory,    "The key BLOB is 396 bytes long. \n"},
    {"PackExportContext",         P, KB, {"EVP_PKEY_CTX_new_from_pkey"},                                       "Error during CryptExportKey!\n",                        kNteFail,        "Memory is allocated for the key BLOB. \n"},
    {"PackExportPadding",         P, KB, {"EVP_PKEY_CTX_set_rsa_padding"},                                     "Error during CryptExportKey!\n",                        kNteFail,        "Memory is allocated for the key BLOB. \n"},
    {"PackExportRandom",          P, KB, {"getrandom", 2, nullptr, -1, "EIO"},                                 "Error during CryptExportKey!\n",                        kNteFail,        "Memory is allocated for the key BLOB. \n"},
    {"PackExportWrap",            P, KB, {"EVP_PKEY_encrypt"},                                                 "Error during CryptExportKey!\n",                        kNteFail,        "Memory is allocated for the key BLOB. \n"},
    {"PackKeyBlobBuffer",         P, KB, {"malloc", 1, nullptr, 1008},                                         "Out of memory. \n",                                     kOutOfMemory,    "The key BLOB has been written to the file. \n"},
    {"PackHeaderWrite",           P, KB, {"write", 1, kDestinationName, -1, "ENOSPC"},                         "Error writing header.\n",                               0x70,            "The key has been exported. \n"},
    {"PackBlobWrite",             P, KB, {"write", 2, kDestinationName, -1, "ENOSPC"},                         "Error writing header.\n",                               0x70,            "A file header has been written. \n"},
    {"PackKeyBlobRead",           P, KB, {"read", 1, kSourceName, -1, "EIO"},                                  "Error reading plaintext!\n",                            0x45d,           kPackBuffer},
    {"PackKeyBlobWriteInLoop",    P, KB, {"write", kKeyBlobWritesThrough + 1, kDestinationName, -1, "ENOSPC"}, "Error writing ciphertext.\n",                           0x70,            kPackBuffer},
    {"PackKeyBlobWriteAtClose",   P, KB, {"write", kKeyBlobWritesThrough + 2, kDestinationName, -1, "ENOSPC"}, "Error writing ciphertext.\n",                           0x70,            kPackBuffer},
    {"PackKeyBlobClose",          P, KB, {"close", 1, kDestinationName, -1, "EIO"},                            "Error writing ciphertext.\n",                           0x45d,           kPackBuffer},

    // vaultpack, key-blob mode, first run: the container is made, then the pair is made and stored
    {"PackMakeContainer",         P, KB, {"mkdir", 1, ".local", -1, "EACCES"},                                 "Error during CryptAcquireContext!\n",                   5,               kDestinationLine,                     Left::kPrefix, Container::kEmpty},
    {"PackNewPairGenerate",       P, KB, {"EVP_PKEY_generate"},                                                "Could not create a user public key.\n",                 kNteFail,        "A session key has been created. \n", Left::kPrefix, Container::kEmpty},
    {"PackNewPairContext",        P, KB, {"EVP_PKEY_CTX_new_from_name"},                                       "Could not create a user public key.\n",                 kNteFail,        "A session key has been created. \n", Left::kPrefix, Container::kEmpty},
    {"PackNewPairFileOpen",       P, KB, {"open", 2, kContainerPath, -1, "ENOSPC"},                            "Could not create a user public key.\n",                 0x70,            "A session key has been created. \n", Left::kPrefix, Container::kEmpty},
    {"PackNewPairFileWrite",      P, KB, {"write", 1, kContainerPath, -1, "ENOSPC"},                           "Could not create a user public key.\n",                 0x70,            "A session key has been created. \n", Left::kPrefix, Container::kEmpty},
    {"PackNewPairFileSync",       P, KB, {"fsync", 1, kContainerPath, -1, "EIO"},                              "Could not create a user public key.\n",                 0x45d,           "A session key has been created. \n", Left::kPrefix, Container::kEmpty},

    // vaultunpack, password mode
    {"UnpackOpenSource",          U, PW, {"open", 2, kSourceName, -1, "EACCES"},                               "Error opening source encrypted file!\n",                5,               "",                                   Left::kNoFile},
    {"UnpackOpenDestination",     U, PW, {"open", 1, kDestinationName, -1, "EROFS"},                           "Error opening destination file!\n",                     0x13,            kSourceLine,                          Left::kNoFile},
    {"UnpackHashInit",            U, PW, {"MD5_Init"},                                                         "Error during CryptCreateHash!\n",                       kNteFail,        kAcquired},
    {"UnpackHashData",            U, PW, {"MD5_Update"},                                                       "Error during CryptHashData!\n",                         kNteFail,        kAcquired},
    {"UnpackDeriveFinal",         U, PW, {"MD5_Final"},                                                        "Error during CryptDeriveKey!\n",                        kNteFail,        kAcquired},
    {"UnpackBuffer",              U, PW, {"malloc", 1, nullptr, 1000},                                         "Out of memory!\n",                                      kOutOfMemory,    kAcquired},
    {"UnpackReadFirst",           U, PW, {"read", 1, kSourceName, -1, "EIO"},                                  "Error reading from source file!\n",                     0x45d,           kAcquired},
    {"UnpackReadLater",           U, PW, {"read", 2, kSourceName, -1, "EIO"},                                  "Error reading from source file!\n",                     0x45d,           kAcquired},
    {"UnpackFirstPieceWrite",     U, PW, {"write", 1, kDestinationName, -1, "ENOSPC"},                         "Error writing plaintext.\n",                            0x70,            kAcquired},
    {"UnpackWriteInLoop",         U, PW, {"write", kWritesThrough + 1, kDestinationName, -1, "ENOSPC"},        "Error writing plaintext.\n",                            0x70,            kAcquired},
    {"UnpackWriteAtClose",        U, PW, {"write", kWritesThrough + 2, kDestinationName, -1, "ENOSPC"},        "Error writing plaintext.\n",                            0x70,            kAcquired},
    {"UnpackCloseDestination",    U, PW, {"close", 1, kDestinationName, -1, "EIO"},                            "Error writing plaintext.\n",                            0x45d,           kAcquired},

    // vaultunpack, key-blob mode
    {"UnpackAcquireContainer",    U, KB, {"lstat", 1, kContainerPath, -1, "EACCES"},                           "Error during CryptAcquireContext!\n",                   0x80090016,      kDestinationLine},
    {"UnpackReadBlobLength",      U, KB, {"read", 1, kSourceName, -1, "EIO"},                                  "Error reading key BLOB length!\n",                      0x45d,           kAcquired},
    {"UnpackBlobBuffer",          U, KB, {"malloc", 1, nullptr, kBlobLength},                                  "Memory allocation error.\n",                            kOutOfMemory,    kAcquired},
    {"UnpackReadBlob",            U, KB, {"read", 2, kSourceName, -1, "EIO"},                                  "Error reading key BLOB!\n",                             0x45d,           kAcquired,                            Left::kPrefix, Container::kWithPair, Source::kHeaderOnly},
    {"UnpackImportKeyOpen",       U, KB, {"open", 1, kKeyFileName, -1, "EACCES"},                              "Error during CryptImportKey!/n",                        kKeysetEntryBad, kAcquired},
    {"UnpackImportKeyParse",      U, KB, {"PEM_bytes_read_bio_secmem"},                                        "Error during CryptImportKey!/n",                        kKeysetEntryBad, kAcquired},
    {"UnpackImportContext",       U, KB, {"EVP_PKEY_CTX_new_from_pkey"},                                       "Error during CryptImportKey!/n",                        kNteFail,        kAcquired},
    {"UnpackImportUnwrap",        U, KB, {"EVP_PKEY_decrypt"},                                                 "Error during CryptImportKey!/n",                        0x80090005,      kAcquired},
    {"UnpackUserKeyObject",       U, KB, NewFault(Object::kKey, 1),                                            "Error during CryptImportKey!/n",                        kNteNoMemory,    kAcquired},
    {"UnpackImportKeyObject",     U, KB, NewFault(Object::kKey, 2),                                            "Error during CryptImportKey!/n",                        kNteNoMemory,    kAcquired},
    {"UnpackKeyBlobBuffer",       U, KB, {"malloc", 1, nullptr, 1000},                                         "Out of memory!\n",                                      kOutOfMemory,    kAcquired},
    {"UnpackKeyBlobReadLater",    U, KB, {"read", 2, kSourceName, -1, "EIO"},                                  "Error reading from source file!\n",                     0x45d,           kAcquired},
    {"UnpackKeyBlobWriteInLoop",  U, KB, {"write", kWritesThrough + 1, kDestinationName, -1, "ENOSPC"},        "Error writing plaintext.\n",                            0x70,            kAcquired},
    {"UnpackKeyBlobWriteAtClose", U, KB, {"write", kWritesThrough + 2, kDestinationName, -1, "ENOSPC"},        "Error writing plaintext.\n",                            0x70,            kAcquired},
    {"UnpackKeyBlobClose",        U, KB, {"close", 1, kDestinationName, -1, "EIO"},                            "Error writing plaintext.\n",                            0x45d,           kAcquired},
};
// clang-format on

// The files every case starts from, made once by clean runs of the tools.
struct Reference {
  // Holds the clean runs' files and the home directory, so it has to live as long as the cases
  // that use them.
  Scratch scratch;
  // Shared by the clean runs and the kWithPair cases. It must be the same home throughout, because
  // key_blob_file can be unpacked only with the pair that its session key was wrapped for.
  std::string home;
  std::string plaintext;
  std::string password_file;
  std::string key_blob_file;
};

// Null except between SetUpTestSuite and TearDownTestSuite, so the helpers that read it may be
// called only from within a test of these suites.
Reference* reference = nullptr;

class InjectedFault : public testing::TestWithParam<FaultCase> {
 public:
  // GoogleTest calls this once for each suite. StepFault inherits it and so builds a reference of
  // its own, after or before InjectedFault's but not at the same time, which lets both use the one
  // pointer.
  static void SetUpTestSuite() {
    reference = new Reference;
    Scratch& scratch = reference->scratch;
    reference->home = scratch.PathOf("home");
    // Only a path at this point. The key-blob run below finds no pair there and makes the one that
    // later cases read.
    reference->plaintext = PatternBytes(kPlaintextLength, 7);
    scratch.Write("plain.bin", reference->plaintext);
    const ProcessResult pw =
        RunTool(Tool::kPack, {"plain.bin", "pw.bin", kPassword}, scratch.path(), reference->home);
    // Without a password argument the tool works in key-blob mode.
    const ProcessResult kb =
        RunTool(Tool::kPack, {"plain.bin", "kb.bin"}, scratch.path(), reference->home);
    // An ASSERT returns from this function at once, so the encrypted files are read only when both
    // clean runs have succeeded. The statuses are checked after both runs, and a failure shows the
    // tool's own report.
    ASSERT_EQ(pw.exit_status, 0) << pw.standard_error;
    ASSERT_EQ(kb.exit_status, 0) << kb.standard_error;
    reference->password_file = scratch.Read("pw.bin");
    reference->key_blob_file = scratch.Read("kb.bin");
    // Guards the table: the malloc filters, the count of header writes and the expected prefix
    // rest on this length. If the format changed, this fails before the cases fail in less clear
    // ways.
    ASSERT_EQ(reference->key_blob_file.substr(0, 4), LittleEndian32(kBlobLength));
  }

  static void TearDownTestSuite() {
    // Resetting the pointer as well makes a use after the suite a null access instead of a read of
    // freed memory.
    delete reference;
    reference = nullptr;
  }
};

// Gives the bytes the tool will read: plaintext for vaultpack, and for vaultunpack the file that a
// clean vaultpack run made in the same mode.
std::string SourceFor(const FaultCase& test) {
  if (test.tool == Tool::kPack) {
    return test.source == Source::kSmall ? reference->plaintext.substr(0, 100)
                                         : reference->plaintext;
  }
  const std::string& file =
      test.mode == Mode::kPassword ? reference->password_file : reference->key_blob_file;
  // UnpackReadBlob and UnpackKeyBlobReadLater both fail the second read of the source. With the
  // whole file that read falls in the piece loop; with 4 bytes it is the one that looks for the
  // blob.
  return test.source == Source::kHeaderOnly ? file.substr(0, 4) : file;
}

// The sizes come from the types themselves, so they follow a change of a class or of the platform.
// Different kinds may have equal sizes, which FaultVariables has to allow for.
std::size_t SizeOf(Object object) {
  switch (object) {
    case Object::kFile:
      return sizeof(FileObject);
    case Object::kProvider:
      return sizeof(ProviderObject);
    case Object::kHash:
      return sizeof(HashObject);
    case Object::kKey:
      return sizeof(KeyObject);
    case Object::kKeystream:
      return sizeof(Rc4);
    // Listed by name and without a default label, so that a compiler can warn when a new kind is
    // added to Object and not here.
    case Object::kNone:
      break;
  }
  return 0;
}

// In order: standard input's handle, the probe, the source, the destination, the provider, keys.
std::vector<Object> AllocationOrder(Tool tool, Mode mode) {
  // The first four are the file objects in the order given above, which is why the row for the
  // destination asks for file object 4. The list must match what the tools really allocate, or a
  // fault lands on another object.
  std::vector<Object> order = {Object::kFile, Object::kFile, Object::kFile, Object::kFile,
                               Object::kProvider};
  if (mode == Mode::kPassword) {
    // The password is hashed first, then the key is derived from the hash, and the key's keystream
    // follows.
    order.insert(order.end(), {Object::kHash, Object::kKey, Object::kKeystream});
  } else if (tool == Tool::kPack) {
    // The session key comes first here and the user's key second. Key 1 is therefore the session
    // key for vaultpack, but the user's pair for vaultunpack.
    order.insert(order.end(), {Object::kKey, Object::kKeystream, Object::kKey});
  } else {
    // The user's pair, taken before the import, then the session key.
    order.insert(order.end(), {Object::kKey, Object::kKey, Object::kKeystream});
  }
  return order;
}

// The fault as the injector takes it: an object becomes the allocation of
// its size that it is among all allocations of that size.
std::map<std::string, std::string> FaultVariables(const FaultCase& test) {
  // A copy, because the size and ordinal of an object fault are rewritten below and the case
  // itself must stay as the table has it.
  Fault fault = test.fault;
  if (fault.object != Object::kNone) {
    fault.size = static_cast<long>(SizeOf(fault.object));
    int same_size = 0;
    int same_kind = 0;
    // Walks the allocations up to the wanted object and counts those of its size on the way. For
    // key 2 of a vaultpack key-blob run the walk passes four files, the provider, a key and a
    // keystream before the second key. If only the provider had a key's size, same_size would end
    // at 3, and the injector would be told to fail the third allocation of that size.
    for (const Object object : AllocationOrder(test.tool, test.mode)) {
      same_size += SizeOf(object) == SizeOf(fault.object) ? 1 : 0;
      same_kind += object == fault.object ? 1 : 0;
      // Stops after the wanted object itself has been counted. A row must not ask for more objects
      // of a kind than the order holds, or the loop runs to its end and the ordinal names some
      // other allocation.
      if (same_kind == test.fault.at) {
        break;
      }
    }
    fault.at = same_size;
  }
  std::map<std::string, std::string> variables = {{"VAULTPACK_FAULT", fault.operation},
                                                  {"VAULTPACK_FAULT_AT", std::to_string(fault.at)}};
  if (fault.path != nullptr) {
    variables["VAULTPACK_FAULT_PATH"] = fault.path;
  }
  // Zero would pass as a real size, which is why the unset value is negative.
  if (fault.size >= 0) {
    variables["VAULTPACK_FAULT_SIZE"] = std::to_string(fault.size);
  }
  if (fault.error_number != nullptr) {
    variables["VAULTPACK_FAULT_ERRNO"] = fault.error_number;
  }
  return variables;
}

std::string ExpectedLastLine(const FaultCase& test) {
  // A string_view makes the comparisons below compare text. Two const char pointers would compare
  // addresses.
  const std::string_view line = test.last_progress;
  if (line == kSourceLine) {
    return SourceOpened(test.tool);
  }
  if (line == kDestinationLine) {
    return kDestinationOpened;
  }
  return std::string(line);
}

// What the destination may hold after the failure: the start of what a
// whole run writes, and no more.
void ExpectOnlyWhatWasWritten(const FaultCase& test, const std::string& left) {
  if (test.tool == Tool::kUnpack) {
    // substr stops at the end of the reference, so this also limits the length: 300001 bytes left
    // would be compared with the 300000 of the plaintext and fail. An empty file passes. The mode
    // does not matter, since both modes restore the same plaintext.
    EXPECT_EQ(left, reference->plaintext.substr(0, left.size()));
    return;
  }
  if (test.mode == Mode::kPassword) {
    // A password run writes the same bytes each time for the same input, so a partial file can be
    // held against the clean run's.
    EXPECT_EQ(left, reference->password_file.substr(0, left.size()));
    return;
  }
  // Each key-blob run has its own session key: only the header's length
  // and the total can be held against a whole run.
  EXPECT_LE(left.size(), 4 + kBlobLength + kPlaintextLength);
  // A failure of the first write can leave fewer than 4 bytes, and then there is no complete
  // length to compare.
  if (left.size() >= 4) {
    EXPECT_EQ(left.substr(0, 4), LittleEndian32(kBlobLength));
  }
}

// The faults that the injector can reach in a ThreadSanitizer build, whose
// runtime takes allocations and fstat calls first (sanitizer_build.h).
bool ReachableUnderThreadSanitizer(const Fault& fault) {
  // A std::string, so that the comparisons below compare text and not pointers.
  const std::string operation = fault.operation;
  return operation != "malloc" && operation != "calloc" && operation != "new" &&
         operation != "new_array" && operation != "new_throwing" && operation != "fstat";
}

// The whole check of one case, kept apart from the TEST_P body so that a case built by hand in a
// TEST_F can use it too.
void ExpectTheStepsReport(const FaultCase& test) {
  if (kUnderThreadSanitizer && !ReachableUnderThreadSanitizer(test.fault)) {
    // Returns from this function only. That ends the test as well, as long as the callers do
    // nothing after the call.
    GTEST_SKIP() << "ThreadSanitizer's runtime takes " << test.fault.operation
                 << " before the injector";
  }
  // A new directory for each case: a destination left by an earlier case would spoil the checks
  // for an absent file and for partial contents.
  Scratch run;
  run.Write(kSourceName, SourceFor(test));
  // The empty home lies in the case's own directory, so a pair made there cannot reach the
  // reference's home and change what other cases find.
  const std::string home =
      test.container == Container::kWithPair ? reference->home : run.PathOf("home");
  std::vector<std::string> arguments = {kSourceName, kDestinationName};
  // The third argument is what selects password mode; without it the tool uses the key container.
  if (test.mode == Mode::kPassword) {
    arguments.emplace_back(kPassword);
  }

  const ProcessResult result =
      RunTool(test.tool, arguments, run.path(), home, FaultVariables(test));

  EXPECT_FALSE(result.timed_out);
  // Separates a run that was killed, by a crash for instance, from one that noticed the failure
  // and ended by itself.
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 3);
  // Equality, not a search: a step reported twice, a second failure reported while cleaning up, or
  // other text on standard error fails the case.
  EXPECT_EQ(result.standard_error, FailureReports(test.tool, test.report, test.code));
  const std::string last_line = ExpectedLastLine(test);
  // Needs its own branch, because ends_with is true for an empty string whatever the tool has
  // printed.
  if (last_line.empty()) {
    EXPECT_EQ(result.standard_output, "");
  } else {
    EXPECT_TRUE(result.standard_output.ends_with(last_line)) << result.standard_output;
  }
  // The last line alone would not show a success message printed earlier in the output.
  EXPECT_EQ(result.standard_output.find("successful"), std::string::npos);

  if (test.left == Left::kNoFile) {
    // A tool that fails before it has opened its destination must not leave an empty file behind.
    EXPECT_FALSE(run.Exists(kDestinationName));
  } else if (run.Exists(kDestinationName)) {
    ExpectOnlyWhatWasWritten(test, run.Read(kDestinationName));
  }
}

TEST_P(InjectedFault, ReportsTheStepOnce) { ExpectTheStepsReport(GetParam()); }

// Makes one test of each row, named after it, such as
// EveryStep/InjectedFault.ReportsTheStepOnce/PackHashInit, so that a single row can be run with a
// filter.
INSTANTIATE_TEST_SUITE_P(EveryStep, InjectedFault, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FaultCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Faults outside the table: each its own case.
class StepFault : public InjectedFault {};

// The keystream starts again after the final piece without allocating, so
// a shortage of memory there cannot end a run that has read its last piece.
TEST_F(StepFault, RestartNeedsNoMemory) {
  // The fault is aimed at the throwing new, while the keystream's first allocation uses the
  // non-throwing one and is left alone. A restart that allocated a new Rc4 with plain new would
  // meet the fault, and the run would not end with status 0.
  for (const Tool tool : {Tool::kPack, Tool::kUnpack}) {
    Scratch run;
    // 2500 bytes make two full pieces and a final one of 500. They serve as input for vaultunpack
    // too, since password mode has no header and decrypts whatever bytes it is given.
    run.Write(kSourceName, PatternBytes(2500));
    const ProcessResult result =
        RunTool(tool, {kSourceName, kDestinationName, kPassword}, run.path(), reference->home,
                {{"VAULTPACK_FAULT", "new_throwing"},
                 {"VAULTPACK_FAULT_AT", "1"},
                 {"VAULTPACK_FAULT_SIZE", std::to_string(sizeof(Rc4))}});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    // The length stays the same in both directions, so a full-sized destination shows that the
    // final piece was written.
    EXPECT_EQ(run.Read(kDestinationName).size(), 2500U);
  }
}

// A pair that cannot be encoded for its file is a provider failure.
TEST_F(StepFault, UnencodablePairFails) {
  // The empty container is essential: with a pair already stored the tool would read it and not
  // encode a new one, so the fault would not be reached. The source is left at its default, the
  // whole plaintext.
  ExpectTheStepsReport({"PackNewPairEncode",
                        P,
                        KB,
                        {"PEM_write_bio_PKCS8PrivateKey"},
                        "Could not create a user public key.\n",
                        kNteFail,
                        "A session key has been created. \n",
                        Left::kPrefix,
                        Container::kEmpty});
}

}  // namespace
