// A temporary directory for one test, removed with everything in it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The whole of a file, read in one go; empty where it cannot be read.
std::string FileContents(const std::string& path);

class ScratchDirectory {
 public:
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const;

  void Write(std::string_view name, std::string_view contents, mode_t mode = 0644) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  mode_t ModeOf(std::string_view name) const;  // permission bits
  void MakeDirectory(std::string_view name, mode_t mode = 0755) const;
  // Hands the directory's whole tree to the unprivileged test user.
  void GiveToUnprivilegedUser(std::string_view name = "") const;

 private:
  std::string path_;
};

// Bytes that differ from one position to the next, the same on every run.
std::string PatternBytes(std::size_t length, unsigned seed = 1);

// A stream too long to hold, made and checked a piece at a time: the piece
// of it that starts at the position, and where a received piece first
// differs from it (the piece's length where it does not).
void FillStreamPiece(std::span<char> piece, std::uint64_t at);
std::size_t StreamPieceDifference(std::span<const char> piece, std::uint64_t at);
