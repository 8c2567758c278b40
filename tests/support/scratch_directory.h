// A temporary directory for one test, removed with everything in it.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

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
