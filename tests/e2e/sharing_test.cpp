// Share modes among the tools' own openers: what one open forbids, another
// open is refused with a sharing violation.
#include "expected_output.h"
#include "platform/platform.h"
#include "text/utf_text.h"
#include "tool_harness.h"

namespace {

HANDLE OpenLike(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileW(AsPlatformText(DecodeUtf8Lossless(path)), access, FILE_SHARE_READ, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(ToolTest, DestinationThatAnotherRunWritesIsRefused) {
  SKIP_FOR_FOREIGN_BUILD();
  scratch_.Write("in.bin", PatternBytes(1500));
  HANDLE writer = OpenLike(scratch_.PathOf("out.bin"), FILE_WRITE_DATA, OPEN_ALWAYS);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const ProcessResult result = Run(Tool::kPack, {"in.bin", "out.bin", "pw"});
  CloseHandle(writer);
  EXPECT_EQ(result.standard_output, "The source plaintext file, in.bin, is open. \n");
  EXPECT_EQ(result.standard_error,
            FailureReports(Tool::kPack, "Error opening destination file!\n", 0x20));
  EXPECT_EQ(result.exit_status, 3);
}

TEST_F(ToolTest, DestinationThatAnotherRunReadsIsRefused) {
  SKIP_FOR_FOREIGN_BUILD();
  scratch_.Write("in.bin", PatternBytes(1500));
  scratch_.Write("out.bin", "");
  HANDLE reader = OpenLike(scratch_.PathOf("out.bin"), FILE_READ_DATA, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const ProcessResult result = Run(Tool::kUnpack, {"in.bin", "out.bin", "pw"});
  CloseHandle(reader);
  EXPECT_EQ(result.standard_error,
            FailureReports(Tool::kUnpack, "Error opening destination file!\n", 0x20));
  EXPECT_EQ(result.exit_status, 3);
}

TEST_F(ToolTest, SourceThatAnotherRunWritesIsRefusedButReadersShare) {
  SKIP_FOR_FOREIGN_BUILD();
  scratch_.Write("in.bin", PatternBytes(1500));
  HANDLE writer = OpenLike(scratch_.PathOf("in.bin"), FILE_WRITE_DATA, OPEN_EXISTING);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const ProcessResult refused = Run(Tool::kPack, {"in.bin", "out.bin", "pw"});
  CloseHandle(writer);
  EXPECT_EQ(refused.standard_error,
            FailureReports(Tool::kPack, "Error opening source plaintext file!\n", 0x20));
  EXPECT_EQ(refused.exit_status, 3);

  HANDLE reader = OpenLike(scratch_.PathOf("in.bin"), FILE_READ_DATA, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const ProcessResult shared = Run(Tool::kPack, {"in.bin", "out2.bin", "pw"});
  CloseHandle(reader);
  EXPECT_EQ(shared.exit_status, 0) << shared.standard_error;
}

}  // namespace
