// Share modes among the tools' own openers: what one open forbids, another
// open is refused with a sharing violation; readers share with readers.
#include <optional>

#include "expected_output.h"
#include "platform/platform.h"
#include "text/utf_text.h"
#include "tool_harness.h"

namespace {

constexpr DWORD kSharingViolation = 0x20;

struct SharingCase {
  const char* name;
  const char* held;  // the file that another opener holds, which shares reading only
  DWORD access;      // what that opener holds it for
  Tool tool;
  const char* standard_output;
  std::optional<std::string_view> failure;  // the failing step's text; none: the run succeeds
};

const SharingCase kSharingCases[] = {
    {"a destination that another run writes", "out.bin", FILE_WRITE_DATA, Tool::kPack,
     "The source plaintext file, in.bin, is open. \n", "Error opening destination file!\n"},
    {"a destination that another run reads", "out.bin", FILE_READ_DATA, Tool::kUnpack,
     "The source encrypted file, in.bin, is open. \n", "Error opening destination file!\n"},
    {"a source that another run writes", "in.bin", FILE_WRITE_DATA, Tool::kPack, "",
     "Error opening source plaintext file!\n"},
    {"a source that another run reads", "in.bin", FILE_READ_DATA, Tool::kPack, nullptr,
     std::nullopt},
};

TEST_F(ToolTest, ShareModesAmongRuns) {
  SKIP_FOR_FOREIGN_BUILD();
  for (const SharingCase& test : kSharingCases) {
    SCOPED_TRACE(test.name);
    scratch_.Write("in.bin", PatternBytes(1500));
    scratch_.Write("out.bin", "");
    HANDLE held =
        CreateFileW(AsPlatformText(DecodeUtf8Lossless(scratch_.PathOf(test.held))), test.access,
                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ProcessResult result = Run(test.tool, {"in.bin", "out.bin", "pw"});
    CloseHandle(held);
    if (!test.failure.has_value()) {
      EXPECT_EQ(result.exit_status, 0) << result.standard_error;
      continue;
    }
    EXPECT_EQ(result.standard_output, test.standard_output);
    EXPECT_EQ(result.standard_error, FailureReports(test.tool, *test.failure, kSharingViolation));
    EXPECT_EQ(result.exit_status, 3);
  }
}

}  // namespace
