// The RC4 stream cipher. Enciphering and deciphering are one operation, and
// successive calls run on one keystream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class Rc4 {
 public:
  // Schedules the key (1 to 256 bytes).
  explicit Rc4(std::span<const std::uint8_t> key);
  Rc4(const Rc4&) = delete;
  Rc4& operator=(const Rc4&) = delete;
  // Clears the state.
  ~Rc4();

  // XORs the next length bytes of keystream into data, in place.
  void Apply(std::uint8_t* data, std::size_t length);

 private:
  std::uint8_t state_[256];  // NOLINT(cppcoreguidelines-avoid-c-arrays)
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
};
