// The I/O threads: taken past 2 MiB, every byte in order, signals blocked, refusals reported once.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "files/file_object.h"
#include "files/io_thread_policy.h"
#include "posix_api.h"
#include "scratch_directory.h"
#include "text/utf_text.h"
#include "unit_helpers.h"

namespace {

constexpr std::size_t kPiece = kPieceLength;
constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
constexpr const char* kWriterThreadName = WriteBehind::kThreadName;
constexpr const char* kReaderThreadName = ReadAhead::kThreadName;

struct ThresholdCase {
  std::uint64_t length;  // bytes written in pieces, or read in pieces to the end
  bool takes_thread;
};

// A handle that has passed 2 MiB has its thread; one at 2 MiB - 1 byte has
// none.
constexpr ThresholdCase kThresholdCases[] = {
    {2 * kMiB - 1, false},     {2 * kMiB, true},      {2 * kMiB + 1, true}, {2 * kMiB + 5000, true},
    {2 * kMiB + 262144, true}, {3 * kMiB + 17, true}, {8 * kMiB + 1, true}, {1000000, false},
};

// How many threads of this process go by the name.
int ThreadsNamed(const char* name) {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) {
    return -1;
  }
  while (const dirent* entry = readdir(tasks)) {
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) {
      ++count;
    }
  }
  closedir(tasks);
  return count;
}

// A joined thread can be listed a moment longer while the kernel finishes its exit.
int ThreadsNamedAfterJoin(const char* name) {
  int count = ThreadsNamed(name);
  for (int tries = 0; count > 0 && tries < 200; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    count = ThreadsNamed(name);
  }
  return count;
}

// The blocked-signal mask of the thread of that name, from its status.
std::uint64_t BlockedSignalsOf(const char* name) {
  DIR* tasks = opendir("/proc/self/task");
  std::uint64_t blocked = 0;
  while (tasks != nullptr) {
    const dirent* entry = readdir(tasks);
    if (entry == nullptr) {
      break;
    }
    const std::string task = std::string("/proc/self/task/") + entry->d_name;
    std::ifstream comm(task + "/comm");
    std::string line;
    if (!std::getline(comm, line) || line != name) {
      continue;
    }
    std::ifstream status(task + "/status");
    while (std::getline(status, line)) {
      if (line.starts_with("SigBlk:")) {
        blocked = std::stoull(line.substr(7), nullptr, 16);
      }
    }
  }
  if (tasks != nullptr) {
    closedir(tasks);
  }
  return blocked;
}

class OverlappedFiles : public testing::Test {
 protected:
  void SetUp() override {
    if (ProcessIoThreadPolicy().from != 2 * kMiB) {
      GTEST_SKIP() << "a build for measuring sets a threshold of its own";
    }
  }

  HANDLE OpenDestination(const std::string& name) const {
    const std::u16string path = DecodeUtf8Lossless(scratch_.PathOf(name));
    return CreateFileW(path.c_str(), FILE_WRITE_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  HANDLE OpenSource(const std::string& name) const {
    const std::u16string path = DecodeUtf8Lossless(scratch_.PathOf(name));
    return CreateFileW(path.c_str(), FILE_READ_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  // Writes the bytes in pieces, up to the first WriteFile that fails, as
  // the tools do; whether one failed, and its code.
  static bool WritePieces(HANDLE file, const std::string& bytes, DWORD& code) {
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
      const auto count = static_cast<DWORD>(std::min(kPiece, bytes.size() - at));
      DWORD written = 0;
      if (WriteFile(file, bytes.data() + at, count, &written, nullptr) == FALSE) {
        code = GetLastError();
        return true;
      }
    }
    return false;
  }

  ScratchDirectory scratch_;
};

class AroundTheThreshold : public OverlappedFiles,
                           public testing::WithParamInterface<ThresholdCase> {
 protected:
  // A process that may run on one processor only takes no thread at all.
  static bool TakesThread() { return ProcessIoThreadPolicy().threads && GetParam().takes_thread; }
};

TEST_P(AroundTheThreshold, WriterThreadPastThreshold) {
  const std::string bytes = PatternBytes(GetParam().length, 5);
  const HANDLE file = OpenDestination("destination");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD code = ERROR_SUCCESS;
  EXPECT_FALSE(WritePieces(file, bytes, code)) << std::hex << code;
  EXPECT_EQ(FileFromHandle(file)->write_behind != nullptr, TakesThread());
  EXPECT_EQ(ThreadsNamed(kWriterThreadName), TakesThread() ? 1 : 0);
  EXPECT_EQ(ThreadsNamed(kReaderThreadName), 0);
  EXPECT_TRUE(CloseHandle(file)) << std::hex << GetLastError();
  EXPECT_EQ(ThreadsNamedAfterJoin(kWriterThreadName), 0);
  EXPECT_TRUE(scratch_.Read("destination") == bytes);
}

TEST_P(AroundTheThreshold, ReaderThreadPastThreshold) {
  const std::string bytes = PatternBytes(GetParam().length, 6);
  scratch_.Write("source", bytes);
  const HANDLE file = OpenSource("source");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string read_back;
  std::vector<char> piece(kPiece);
  DWORD count = 0;
  do {
    ASSERT_TRUE(ReadFile(file, piece.data(), kPiece, &count, nullptr))
        << std::hex << GetLastError();
    ASSERT_EQ(count, std::min<std::uint64_t>(kPiece, bytes.size() - read_back.size()));
    read_back.append(piece.data(), count);
  } while (count == kPiece);
  ASSERT_TRUE(ReadFile(file, piece.data(), kPiece, &count, nullptr));
  EXPECT_EQ(count, 0U);
  // Its thread ends by itself at the end of the file.
  EXPECT_EQ(FileFromHandle(file)->read_ahead != nullptr, TakesThread());
  EXPECT_EQ(ThreadsNamed(kWriterThreadName), 0);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ThreadsNamedAfterJoin(kReaderThreadName), 0);
  EXPECT_TRUE(read_back == bytes);
}

INSTANTIATE_TEST_SUITE_P(Lengths, AroundTheThreshold, testing::ValuesIn(kThresholdCases));

// The threads block every signal a thread can block.
TEST_F(OverlappedFiles, IoThreadsBlockEverySignal) {
  if (!ProcessIoThreadPolicy().threads) {
    GTEST_SKIP() << "a process on one processor takes no thread";
  }
  // Long enough that the reader's thread is still ahead of the caller.
  const std::string bytes = PatternBytes(4 * kMiB, 7);
  scratch_.Write("source", bytes);
  const HANDLE source = OpenSource("source");
  const HANDLE destination = OpenDestination("destination");
  ASSERT_NE(source, INVALID_HANDLE_VALUE);
  ASSERT_NE(destination, INVALID_HANDLE_VALUE);
  std::vector<char> piece(kPiece);
  for (std::uint64_t at = 0; at < 2 * kMiB + kPiece; at += kPiece) {
    DWORD count = 0;
    ASSERT_TRUE(ReadFile(source, piece.data(), kPiece, &count, nullptr));
    ASSERT_TRUE(WriteFile(destination, piece.data(), count, &count, nullptr));
  }
  for (const char* name : {kReaderThreadName, kWriterThreadName}) {
    EXPECT_EQ(ThreadsNamed(name), 1) << name;
    const std::uint64_t blocked = BlockedSignalsOf(name);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGALRM, SIGUSR1,
                             SIGCHLD, SIGTSTP, SIGRTMIN + 1}) {
      EXPECT_NE(blocked & (std::uint64_t{1} << (signal - 1)), 0U)
          << name << " leaves signal " << signal << " unblocked";
    }
  }
  EXPECT_TRUE(CloseHandle(source));
  EXPECT_TRUE(CloseHandle(destination));
}

// What a writer has been given counts in its size, with its thread too.
TEST_F(OverlappedFiles, WriterSizeCountsHeldBytes) {
  const std::string bytes = PatternBytes(2 * kMiB + 333, 8);
  const HANDLE file = OpenDestination("destination");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD code = ERROR_SUCCESS;
  ASSERT_FALSE(WritePieces(file, bytes, code));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(static_cast<std::uint64_t>(size.QuadPart), bytes.size());
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(scratch_.Read("destination") == bytes);
}

// Its buffer and its thread's slots; writing goes on after it.
TEST_F(OverlappedFiles, FlushWritesOutEveryByteHeldBack) {
  for (const std::uint64_t length : {kMiB / 8, 2 * kMiB + 333}) {
    const std::string name = "flushed " + std::to_string(length);
    const std::string bytes = PatternBytes(length, 10);
    const HANDLE file = OpenDestination(name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD code = ERROR_SUCCESS;
    ASSERT_FALSE(WritePieces(file, bytes, code));
    EXPECT_TRUE(FlushFileBuffers(file)) << std::hex << GetLastError();
    EXPECT_TRUE(scratch_.Read(name) == bytes) << length;
    ASSERT_FALSE(WritePieces(file, bytes, code));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_TRUE(scratch_.Read(name) == bytes + bytes) << length;
  }
}

// A file-size limit that a write past the threshold reaches. SIGXFSZ is
// ignored, as the programs ignore it, for the test's length.
class FileSizeLimit : public OverlappedFiles {
 protected:
  void SetUp() override {
    OverlappedFiles::SetUp();
    previous_action_ = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous_limit_), 0);
  }
  void TearDown() override {
    Unlimit();
    std::signal(SIGXFSZ, previous_action_);
  }
  void Unlimit() const { setrlimit(RLIMIT_FSIZE, &previous_limit_); }
  void Limit(std::uint64_t bytes) const {
    rlimit limit = previous_limit_;
    limit.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }

 private:
  rlimit previous_limit_{};
  void (*previous_action_)(int) = SIG_DFL;
};

struct LimitCase {
  const char* name;
  std::uint64_t limit;
  std::uint64_t length;
  bool reported_by_a_write;  // else only the close reports it
};

// In the middle a later WriteFile reports it, the close not again; the last bytes, only the close.
TEST_F(FileSizeLimit, RefusedWriteReportedOnce) {
  const LimitCase cases[] = {
      {"middle", 3 * kMiB + 123, 5 * kMiB, true},
      {"last bytes", 3 * kMiB + 1990, 3 * kMiB + 2000, false},
  };
  for (const LimitCase& test : cases) {
    const std::string name = std::string("destination ") + test.name;
    const std::string bytes = PatternBytes(test.length, 9);
    const HANDLE file = OpenDestination(name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    Limit(test.limit);
    DWORD code = ERROR_SUCCESS;
    const bool failed = WritePieces(file, bytes, code);
    SetLastError(ERROR_SUCCESS);
    const BOOL closed = CloseHandle(file);
    const DWORD close_code = GetLastError();
    Unlimit();
    if (test.reported_by_a_write) {
      EXPECT_TRUE(failed) << test.name;
      EXPECT_EQ(code, ERROR_FILE_TOO_LARGE) << test.name << std::hex << code;
      EXPECT_TRUE(closed) << test.name << std::hex << close_code;
    } else {
      EXPECT_FALSE(failed) << test.name;
      EXPECT_FALSE(closed) << test.name;
      EXPECT_EQ(close_code, ERROR_FILE_TOO_LARGE) << test.name << std::hex << close_code;
    }
    EXPECT_TRUE(scratch_.Read(name) == bytes.substr(0, test.limit)) << test.name;
  }
}

// After a refusal the size is the limit; one only the last bytes meet is reported by the size.
TEST_F(FileSizeLimit, SizeAfterARefusedWrite) {
  const LimitCase cases[] = {
      {"middle", 3 * kMiB + 123, 5 * kMiB, true},
      {"last bytes", 3 * kMiB + 1990, 3 * kMiB + 2000, false},
  };
  for (const LimitCase& test : cases) {
    const std::string name = std::string("sized ") + test.name;
    const HANDLE file = OpenDestination(name);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    Limit(test.limit);
    DWORD code = ERROR_SUCCESS;
    EXPECT_EQ(WritePieces(file, PatternBytes(test.length, 12), code), test.reported_by_a_write)
        << test.name;
    LARGE_INTEGER size{};
    if (!test.reported_by_a_write) {
      EXPECT_FALSE(GetFileSizeEx(file, &size)) << test.name;
      EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE) << test.name;
    }
    EXPECT_TRUE(GetFileSizeEx(file, &size)) << test.name << std::hex << GetLastError();
    EXPECT_EQ(static_cast<std::uint64_t>(size.QuadPart), test.limit) << test.name;
    SetLastError(ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(file)) << test.name << std::hex << GetLastError();
    Unlimit();
  }
}

// Refused last bytes with a flush before the close, as the tools make it:
// the flush reports them, and the close does not again.
TEST_F(FileSizeLimit, RefusedLastBytesAtTheFlush) {
  const std::uint64_t limit = 3 * kMiB + 1990;
  const std::string bytes = PatternBytes(limit + 10, 11);
  const HANDLE file = OpenDestination("destination");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  Limit(limit);
  DWORD code = ERROR_SUCCESS;
  EXPECT_FALSE(WritePieces(file, bytes, code));
  EXPECT_FALSE(FlushFileBuffers(file));
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
  SetLastError(ERROR_SUCCESS);
  EXPECT_TRUE(CloseHandle(file)) << std::hex << GetLastError();
  Unlimit();
  EXPECT_TRUE(scratch_.Read("destination") == bytes.substr(0, limit));
}

}  // namespace
