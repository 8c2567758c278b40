// The process's user and security descriptors on this back end: the mode a
// file is created with, and an existing file made the user's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "posix_api.h"
#include "scratch_directory.h"
#include "unit_helpers.h"

namespace {

// Each byte becomes one UTF-16 unit, which is enough because the texts built here are ASCII.
std::u16string Wide(const std::string& text) { return {text.begin(), text.end()}; }

// Asks twice, as GetTokenInformation expects: the call without a buffer must fail with
// ERROR_INSUFFICIENT_BUFFER and give the size, and the second fills a buffer of that size. The SID
// pointer leads into that buffer, so it is turned into text while the vector is alive.
std::u16string UserSid() {
  DWORD needed = 0;
  EXPECT_FALSE(GetTokenInformation(GetCurrentProcessToken(), TokenUser, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> information(needed);
  EXPECT_TRUE(GetTokenInformation(GetCurrentProcessToken(), TokenUser, information.data(), needed,
                                  &needed));
  LPWSTR text = nullptr;
  EXPECT_TRUE(
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid, &text));
  // Copied before LocalFree, since the text lives in the block being freed.
  std::u16string sid(text);
  EXPECT_EQ(LocalFree(text), nullptr);
  return sid;
}

TEST(ProcessUser, IsNamedByTheUnixUserIdentifier) {
  EXPECT_EQ(UserSid(), Wide("S-1-22-1-" + std::to_string(geteuid())));
}

// When taken is false the text must be refused, and mode is not looked at.
struct DescriptorCase {
  const char* label;
  std::string text;  // "<me>" stands for the process's user
  bool taken;
  mode_t mode;
};

std::u16string DescriptorText(const std::string& text) {
  std::string filled = text;
  const std::string me = "S-1-22-1-" + std::to_string(geteuid());
  // Replaces each placeholder in turn, two of them in "O:<me>D:P(A;;FRFWSD;;;<me>)". The loop ends
  // because the SID put in never contains "<me>".
  for (std::size_t at = filled.find("<me>"); at != std::string::npos; at = filled.find("<me>")) {
    filled.replace(at, 4, me);
  }
  return Wide(filled);
}

class Descriptors : public testing::TestWithParam<DescriptorCase> {};

TEST_P(Descriptors, GiveTheModeOfANewFile) {
  const std::u16string text = DescriptorText(GetParam().text);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const BOOL taken = ConvertStringSecurityDescriptorToSecurityDescriptorW(
      text.c_str(), SDDL_REVISION_1, &descriptor, nullptr);
  ASSERT_EQ(taken != FALSE, GetParam().taken);
  if (!GetParam().taken) {
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    return;
  }
  const ScratchDirectory scratch;
  const std::u16string name = Wide(scratch.PathOf("new.pem"));
  // With the mask cleared, stray group or other bits show up: under a mask of 077 a wrong 0644
  // would turn into 0600 and pass. The mask belongs to the whole process, so it is put back before
  // an assertion can leave the test.
  const mode_t mask = umask(0);
  SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  // Write access is asked for even where the expected mode is 0400 or 0. The mode limits later
  // opens, not the handle that creates the file.
  HANDLE file = CreateFileW(name.c_str(), FILE_WRITE_DATA, 0, &security, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  umask(mask);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << std::hex << GetLastError();
  EXPECT_EQ(GetFileType(file), FILE_TYPE_DISK);
  CloseHandle(file);
  EXPECT_EQ(scratch.ModeOf("new.pem"), GetParam().mode);
  EXPECT_EQ(LocalFree(descriptor), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Descriptors,
    testing::Values(DescriptorCase{"owner_and_user_alone", "O:<me>D:P(A;;FRFWSD;;;<me>)", true,
                                   0600},
                    DescriptorCase{"read_only", "D:P(A;;FR;;;<me>)", true, 0400},
                    DescriptorCase{"all_access", "D:P(A;;FA;;;<me>)", true, 0700},
                    DescriptorCase{"no_access", "D:P", true, 0},
                    DescriptorCase{"another_user", "D:P(A;;FA;;;S-1-22-1-65533)", false, 0},
                    DescriptorCase{"another_owner", "O:S-1-22-1-65533D:P(A;;FA;;;<me>)", false, 0},
                    DescriptorCase{"not_protected", "D:(A;;FA;;;<me>)", false, 0},
                    DescriptorCase{"everyone", "D:P(A;;FA;;;WD)", false, 0},
                    DescriptorCase{"a_deny_entry", "D:P(D;;FA;;;<me>)", false, 0},
                    DescriptorCase{"unknown_right", "D:P(A;;XY;;;<me>)", false, 0}),
    [](const testing::TestParamInfo<DescriptorCase>& case_info) {
      // The label becomes part of the test's name, so it may hold only letters, digits and
      // underscores and must be unique.
      return std::string(case_info.param.label);
    });

// LocalFree returns null on success and the pointer itself on refusal; a stack address was never
// allocated by it.
TEST(LocalFree, RefusesWhatItDidNotHandOut) {
  int not_ours = 0;
  EXPECT_EQ(LocalFree(&not_ours), &not_ours);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
