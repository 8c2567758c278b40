// What the flush before a success costs: FlushFileBuffers on a destination
// just written, as both tools make it after their last piece, on the file
// system of the folder given. In each round, for every size in an order
// shuffled afresh, a new file is written in 1000-byte pieces through the
// file layer (with its buffer, and its I/O thread from 2 MiB on, as the
// tools have them), then the flush (the file's fsync and its new name's
// folder's) and the close are timed each on its own. Prints the medians.
//
//   vaultpack_flush_bench FOLDER ROUNDS BYTES...
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "posix_api.h"
#include "text/utf_text.h"

namespace {

constexpr std::size_t kPiece = 1000;

struct Times {
  std::vector<double> write;
  std::vector<double> flush;
  std::vector<double> close;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Seconds(std::chrono::steady_clock::time_point from,
               std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// One file of the size written, flushed and closed; false after a failure.
bool TimeOne(const std::string& path, std::uint64_t size, Times& times) {
  const std::u16string name = DecodeUtf8Lossless(path);
  unlink(path.c_str());
  std::vector<BYTE> piece(kPiece);
  for (std::size_t n = 0; n < piece.size(); ++n) {
    piece[n] = static_cast<BYTE>(n * 131 + size);
  }
  const auto started = std::chrono::steady_clock::now();
  HANDLE file = CreateFileW(name.c_str(), FILE_WRITE_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "%s: open failed, %x\n", path.c_str(), GetLastError());
    return false;
  }
  for (std::uint64_t at = 0; at < size; at += kPiece) {
    const auto count = static_cast<DWORD>(std::min<std::uint64_t>(kPiece, size - at));
    DWORD written = 0;
    if (WriteFile(file, piece.data(), count, &written, nullptr) == FALSE) {
      std::fprintf(stderr, "%s: write failed, %x\n", path.c_str(), GetLastError());
      CloseHandle(file);
      return false;
    }
  }
  const auto written = std::chrono::steady_clock::now();
  const BOOL flushed = FlushFileBuffers(file);
  const auto after_flush = std::chrono::steady_clock::now();
  const BOOL closed = CloseHandle(file);
  const auto after_close = std::chrono::steady_clock::now();
  unlink(path.c_str());
  if (flushed == FALSE || closed == FALSE) {
    std::fprintf(stderr, "%s: flush or close failed, %x\n", path.c_str(), GetLastError());
    return false;
  }
  times.write.push_back(Seconds(started, written));
  times.flush.push_back(Seconds(written, after_flush));
  times.close.push_back(Seconds(after_flush, after_close));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FOLDER ROUNDS BYTES...\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int rounds = std::atoi(argv[2]);
  std::vector<std::uint64_t> sizes;
  for (int n = 3; n < argc; ++n) {
    sizes.push_back(std::strtoull(argv[n], nullptr, 10));
  }
  std::map<std::uint64_t, Times> times;
  std::mt19937 shuffle(20261230);
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::uint64_t> order = sizes;
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const std::uint64_t size : order) {
      if (!TimeOne(folder + "/flushed.bin", size, times[size])) {
        return 1;
      }
    }
  }
  std::printf("  %12s %12s %12s %12s %14s\n", "bytes", "write ms", "flush ms", "close ms",
              "flush / write");
  for (const std::uint64_t size : sizes) {
    const Times& t = times[size];
    const double write = Median(t.write);
    const double flush = Median(t.flush);
    std::printf("  %12llu %12.2f %12.2f %12.2f %14.2f\n", static_cast<unsigned long long>(size),
                write * 1e3, flush * 1e3, Median(t.close) * 1e3, flush / write);
  }
  return 0;
}
