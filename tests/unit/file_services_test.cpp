// File handles over descriptors: failed opens' codes, share modes, reads, writes, full disks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "posix_api.h"
#include "scratch_directory.h"
#include "text/utf_text.h"
#include "unit_helpers.h"

namespace {

struct OpenForm {
  DWORD access;
  DWORD share;
  DWORD disposition;
};

// The three ways the tools open a file.
constexpr OpenForm kSourceForm{FILE_READ_DATA, FILE_SHARE_READ, OPEN_EXISTING};
constexpr OpenForm kDestinationForm{FILE_WRITE_DATA, FILE_SHARE_READ, OPEN_ALWAYS};
constexpr OpenForm kProbeForm{FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING};

HANDLE Open(const std::string& path, const OpenForm& form) {
  const std::u16string name = DecodeUtf8Lossless(path);
  return CreateFileW(name.c_str(), form.access, form.share, nullptr, form.disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

class FileServicesTest : public testing::Test {
 protected:
  ScratchDirectory scratch_;
};

// ---------------------------------------------------------------------------
// Failed opens.

struct FailedOpen {
  const char* name;
  std::string (*path)(const std::string& directory);
  OpenForm form;
  DWORD code;
};

const FailedOpen kFailedOpens[] = {
    {"missing_file", [](const std::string& d) { return d + "/missing"; }, kSourceForm,
     ERROR_FILE_NOT_FOUND},
    {"missing_file_probe", [](const std::string& d) { return d + "/missing"; }, kProbeForm,
     ERROR_FILE_NOT_FOUND},
    {"missing_folder_source", [](const std::string& d) { return d + "/no/such/file"; }, kSourceForm,
     ERROR_PATH_NOT_FOUND},
    {"missing_folder_destination", [](const std::string& d) { return d + "/no/file"; },
     kDestinationForm, ERROR_PATH_NOT_FOUND},
    {"file_as_folder", [](const std::string& d) { return d + "/plain/file"; }, kSourceForm,
     ERROR_PATH_NOT_FOUND},
    {"directory_source", [](const std::string& d) { return d + "/folder"; }, kSourceForm,
     ERROR_ACCESS_DENIED},
    {"directory_destination", [](const std::string& d) { return d + "/folder"; }, kDestinationForm,
     ERROR_ACCESS_DENIED},
    {"name_too_long", [](const std::string& d) { return d + "/" + std::string(300, 'n'); },
     kDestinationForm, ERROR_FILENAME_EXCED_RANGE},
    {"empty_name", [](const std::string&) { return std::string(); }, kSourceForm,
     ERROR_PATH_NOT_FOUND},
    // CREATE_ALWAYS: no open here truncates a file.
    {"truncating_open",
     [](const std::string& d) { return d + "/plain"; },
     {FILE_WRITE_DATA, FILE_SHARE_READ, 2},
     ERROR_INVALID_PARAMETER},
};

class FailedOpenTest : public FileServicesTest, public testing::WithParamInterface<FailedOpen> {};

TEST_P(FailedOpenTest, PlatformsCode) {
  scratch_.Write("plain", "x");
  ASSERT_EQ(mkdir(scratch_.PathOf("folder").c_str(), 0755), 0);
  const std::string path = GetParam().path(scratch_.path());
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(Open(path, GetParam().form), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), GetParam().code) << std::hex << GetLastError();
  // A failed destination open creates nothing.
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() + "/no"));
}

INSTANTIATE_TEST_SUITE_P(CreateFileW, FailedOpenTest, testing::ValuesIn(kFailedOpens),
                         [](const testing::TestParamInfo<FailedOpen>& case_info) {
                           return std::string(case_info.param.name);
                         });

// ---------------------------------------------------------------------------
// Share modes among our own openers.

struct ShareCase {
  const char* name;
  OpenForm first;
  OpenForm second;
  bool second_opens;
};

const ShareCase kShareCases[] = {
    {"destination_then_destination", kDestinationForm, kDestinationForm, false},
    {"destination_then_source", kDestinationForm, kSourceForm, false},
    {"source_then_destination", kSourceForm, kDestinationForm, false},
    {"source_then_source", kSourceForm, kSourceForm, true},
    {"destination_then_probe", kDestinationForm, kProbeForm, true},
    {"source_then_probe", kSourceForm, kProbeForm, true},
    {"probe_then_destination", kProbeForm, kDestinationForm, true},
};

class ShareModeTest : public FileServicesTest, public testing::WithParamInterface<ShareCase> {};

TEST_P(ShareModeTest, OnlyWhereForbidden) {
  scratch_.Write("shared", "contents");
  const HANDLE first = Open(scratch_.PathOf("shared"), GetParam().first);
  ASSERT_NE(first, INVALID_HANDLE_VALUE) << std::hex << GetLastError();
  const HANDLE second = Open(scratch_.PathOf("shared"), GetParam().second);
  if (GetParam().second_opens) {
    ASSERT_NE(second, INVALID_HANDLE_VALUE) << std::hex << GetLastError();
    EXPECT_TRUE(CloseHandle(second));
  } else {
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  EXPECT_TRUE(CloseHandle(first));
  // Once the first handle is closed, nothing stands in the way.
  const HANDLE after = Open(scratch_.PathOf("shared"), GetParam().second);
  ASSERT_NE(after, INVALID_HANDLE_VALUE) << std::hex << GetLastError();
  EXPECT_TRUE(CloseHandle(after));
}

INSTANTIATE_TEST_SUITE_P(CreateFileW, ShareModeTest, testing::ValuesIn(kShareCases),
                         [](const testing::TestParamInfo<ShareCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// ---------------------------------------------------------------------------
// Reading in pieces.

class PieceReadTest : public FileServicesTest, public testing::WithParamInterface<std::size_t> {};

// Full pieces, then a short one at the end, then 0 bytes with success at
// the end of the file, across the handle's read-ahead buffer.
TEST_P(PieceReadTest, ShortReadAtTheEndThenZero) {
  const std::string contents = PatternBytes(GetParam());
  scratch_.Write("source", contents);
  const HANDLE file = Open(scratch_.PathOf("source"), kSourceForm);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string read_back;
  std::vector<char> piece(kPieceLength);
  DWORD count = 0;
  do {
    ASSERT_TRUE(ReadFile(file, piece.data(), kPieceLength, &count, nullptr));
    const std::size_t remaining = contents.size() - read_back.size();
    ASSERT_EQ(count, std::min<std::size_t>(kPieceLength, remaining));
    read_back.append(piece.data(), count);
  } while (count == kPieceLength);
  EXPECT_EQ(read_back, contents);
  ASSERT_TRUE(ReadFile(file, piece.data(), kPieceLength, &count, nullptr));
  EXPECT_EQ(count, 0U);
  EXPECT_TRUE(CloseHandle(file));
}

INSTANTIATE_TEST_SUITE_P(ReadFile, PieceReadTest,
                         testing::Values(0, 1, 999, 1000, 2500, 256 * 1024, 256 * 1024 + 1,
                                         600 * 1000 + 7));

TEST_F(FileServicesTest, ReadOfMoreThanTheBufferAtOnce) {
  const std::string contents = PatternBytes(std::size_t{700} * 1024);
  scratch_.Write("source", contents);
  const HANDLE file = Open(scratch_.PathOf("source"), kSourceForm);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string read_back(contents.size() + 10, '\0');
  DWORD first = 0;
  ASSERT_TRUE(ReadFile(file, read_back.data(), 100, &first, nullptr));
  DWORD rest = 0;
  ASSERT_TRUE(ReadFile(file, read_back.data() + first, static_cast<DWORD>(read_back.size() - first),
                       &rest, nullptr));
  EXPECT_EQ(first + rest, contents.size());
  read_back.resize(first + rest);
  EXPECT_EQ(read_back, contents);
  EXPECT_TRUE(CloseHandle(file));
}

// ---------------------------------------------------------------------------
// Writing.

// Every byte written is in the file after the close, across the handle's
// 256 KiB write-behind buffer.
TEST_F(FileServicesTest, EveryPieceByTheClose) {
  const std::string contents = PatternBytes(1024 * 1024 + 333);
  const HANDLE file = Open(scratch_.PathOf("destination"), kDestinationForm);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  for (std::size_t at = 0; at < contents.size(); at += kPieceLength) {
    const auto count =
        static_cast<DWORD>(std::min<std::size_t>(kPieceLength, contents.size() - at));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, contents.data() + at, count, &written, nullptr));
    EXPECT_EQ(written, count);
  }
  DWORD written = 7;
  EXPECT_TRUE(WriteFile(file, contents.data(), 0, &written, nullptr));
  EXPECT_EQ(written, 0U);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(scratch_.Read("destination"), contents);
}

TEST_F(FileServicesTest, DestinationNotTruncated) {
  scratch_.Write("destination", std::string(3000, 'x'));
  const HANDLE file = Open(scratch_.PathOf("destination"), kDestinationForm);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::string piece = PatternBytes(1000);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, piece.data(), 1000, &written, nullptr));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(scratch_.Read("destination"), piece + std::string(2000, 'x'));
}

// In a sticky folder another user's FIFO, file, link or linked-to file is refused, root held too.
TEST_F(FileServicesTest, DestinationRefusesPlanted) {
  ASSERT_EQ(geteuid(), 0U) << "the test hands files to another user";
  constexpr uid_t kOther = 65533;
  const std::string shared = scratch_.PathOf("shared");
  scratch_.MakeDirectory("shared");
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(mkfifo((shared + "/fifo").c_str(), 0666), 0);
  scratch_.Write("shared/file", "", 0666);
  scratch_.Write("shared/own", "", 0600);
  ASSERT_EQ(symlink("file", (shared + "/link").c_str()), 0);
  ASSERT_EQ(symlink("file", (shared + "/own-link").c_str()), 0);
  for (const char* name : {"fifo", "file", "link"}) {
    ASSERT_EQ(lchown((shared + "/" + name).c_str(), kOther, kOther), 0);
  }
  for (const char* name : {"fifo", "file", "link", "own-link"}) {
    const HANDLE file = Open(shared + "/" + name, kDestinationForm);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << name;
  }
  struct stat file {};
  ASSERT_EQ(stat((shared + "/file").c_str(), &file), 0);
  EXPECT_EQ(file.st_size, 0);
  EXPECT_EQ(file.st_uid, kOther);
  const HANDLE own = Open(shared + "/own", kDestinationForm);
  ASSERT_NE(own, INVALID_HANDLE_VALUE);
  EXPECT_NE(CloseHandle(own), FALSE);
}

TEST_F(FileServicesTest, MissingDestinationIsCreatedEmpty) {
  const HANDLE file = Open(scratch_.PathOf("new"), kDestinationForm);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(std::filesystem::exists(scratch_.PathOf("new")));
  EXPECT_EQ(std::filesystem::file_size(scratch_.PathOf("new")), 0U);
}

// /dev/full takes no byte: the failure must show at a WriteFile or at the
// CloseHandle, with ERROR_DISK_FULL, and never pass as success.
class FullDiskTest : public testing::TestWithParam<std::size_t> {};

TEST_P(FullDiskTest, WriteOrCloseFailsWithDiskFull) {
  // Another test process may hold /dev/full's lock for a moment.
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 200 && file == INVALID_HANDLE_VALUE; ++attempt) {
    file = Open("/dev/full", kDestinationForm);
    if (file == INVALID_HANDLE_VALUE) {
      ASSERT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
      usleep(10000);
    }
  }
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << std::hex << GetLastError();
  const std::string piece = PatternBytes(kPieceLength);
  bool failed = false;
  for (std::size_t at = 0; at < GetParam() && !failed; at += kPieceLength) {
    DWORD written = 0;
    if (WriteFile(file, piece.data(), kPieceLength, &written, nullptr) == FALSE) {
      EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
      failed = true;
    }
  }
  SetLastError(ERROR_SUCCESS);
  const BOOL closed = CloseHandle(file);
  if (!failed) {
    EXPECT_FALSE(closed);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  }
}

// Within the buffer, the close must fail; beyond it, a write.
INSTANTIATE_TEST_SUITE_P(WriteFile, FullDiskTest,
                         testing::Values(kPieceLength, 100 * kPieceLength, 600 * kPieceLength));

}  // namespace
