// A file whose key blob is a whole private-key blob: refused, and never the user's pair.
#include <filesystem>

#include "expected_output.h"
#include "key_pairs.h"
#include "tool_harness.h"

namespace {

// Least significant byte first and four bytes whatever the value: 596 is 0x254 and gives 54 02 00
// 00.
std::string LittleEndianLength(std::size_t length) {
  std::string bytes;
  for (int n = 0; n < 4; ++n) {
    bytes.push_back(static_cast<char>((length >> (8 * n)) & 0xFFU));
  }
  return bytes;
}

class PlantedPair : public ToolTest {};

TEST_F(PlantedPair, IsRefusedAtTheImportAndNotStored) {
  StartWithEmptyContainer();
  const std::string blob = PrivateKeyBlobOf(NewRsaPem(1024, PemForm::kPkcs8));
  // Laid out as a key-blob file: the blob's length, the blob, then a body. The length is the true
  // one, so the run gets past reading the header and fails at the import itself.
  scratch_.Write("planted.bin", LittleEndianLength(blob.size()) + blob + PatternBytes(300, 5));

  const ProcessResult unpacked = Run(Tool::kUnpack, {"planted.bin", "restored.bin"});
  EXPECT_EQ(unpacked.standard_output, UnpackOpenedLines("planted.bin", "restored.bin"));
  EXPECT_EQ(unpacked.standard_error,
            FailureReports(Tool::kUnpack, "Error during CryptImportKey!/n", 0x8009000a));
  EXPECT_EQ(unpacked.exit_status, 3);
  // The destination is already open when the import fails, so what counts is that no byte of the
  // body reached it.
  EXPECT_EQ(scratch_.Read("restored.bin"), "");
  // The container still holds no pair.
  if (RunningForeignBuild()) {
    EXPECT_EQ(Run(Tool::kKey, {"show"}).exit_status, 3);
  } else {
    EXPECT_FALSE(std::filesystem::exists(KeyFilePath()));
  }
}

}  // namespace
