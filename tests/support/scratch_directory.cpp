/*
 * Gives a test a directory tree of its own, and byte sequences that come out the same on each run.
 * The constructor makes the directory and keeps its path in path_; the file methods reach their
 * targets through PathOf, and the destructor removes the tree. The stream functions compute each
 * byte from its position alone, so a long stream can be filled and checked in pieces without being
 * held.
 */
#include "scratch_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "process_runner.h"

ScratchDirectory::ScratchDirectory() {
  // mkdtemp overwrites the six X's in place, so the string must be writable and holds the real
  // path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "vaultpack-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
  // Open to the unprivileged test user too.
  chmod(path_.c_str(), 0777);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // A tree made read-only by a test must still go.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored)) {
      // The iterator yields a directory before it descends into it, so the new mode is there in
      // time.
      chmod(entry.path().c_str(), 0700);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::PathOf(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void ScratchDirectory::Write(std::string_view name, std::string_view contents, mode_t mode) const {
  const std::string file = PathOf(name);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) {
      throw std::runtime_error("cannot write " + file);
    }
  }
  // Set last, so that the umask has no say and a mode without write permission does not hinder the
  // writing.
  chmod(file.c_str(), mode);
}

std::string FileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return std::move(contents).str();
}

std::string ScratchDirectory::Read(std::string_view name) const {
  return FileContents(PathOf(name));
}

bool ScratchDirectory::Exists(std::string_view name) const {
  struct stat status {};
  // lstat does not follow links, so a dangling symbolic link exists too.
  return lstat(PathOf(name).c_str(), &status) == 0;
}

mode_t ScratchDirectory::ModeOf(std::string_view name) const {
  struct stat status {};
  if (lstat(PathOf(name).c_str(), &status) != 0) {
    throw std::runtime_error("cannot stat " + PathOf(name));
  }
  // Drops the file type: 0100644 becomes 0644.
  return status.st_mode & 07777U;
}

void ScratchDirectory::MakeDirectory(std::string_view name, mode_t mode) const {
  const std::string directory = PathOf(name);
  std::filesystem::create_directories(directory);
  chmod(directory.c_str(), mode);
}

void ScratchDirectory::GiveToUnprivilegedUser(std::string_view name) const {
  if (geteuid() != 0) {
    return;
  }
  const std::string top = name.empty() ? path_ : PathOf(name);
  lchown(top.c_str(), kUnprivilegedId, kUnprivilegedId);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
    lchown(entry.path().c_str(), kUnprivilegedId, kUnprivilegedId);
  }
}

namespace {

// Position 2 gives 262 & 0xFF = 6. The quotient shifts the pattern by one every 7919 bytes, so it
// does not simply repeat every 256.
char StreamByte(std::uint64_t at) { return static_cast<char>((at * 131 + at / 7919) & 0xFFU); }

}  // namespace

void FillStreamPiece(std::span<char> piece, std::uint64_t at) {
  for (char& byte : piece) {
    byte = StreamByte(at++);
  }
}

std::size_t StreamPieceDifference(std::span<const char> piece, std::uint64_t at) {
  std::size_t n = 0;
  while (n < piece.size() && piece[n] == StreamByte(at + n)) {
    ++n;
  }
  return n;
}

std::string PatternBytes(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  std::uint32_t state = seed * 2654435761U + 1U;
  for (char& byte : bytes) {
    state = state * 1664525U + 1013904223U;
    // The top byte is taken because the low bits of such a generator repeat after short cycles.
    byte = static_cast<char>(state >> 24U);
  }
  return bytes;
}
