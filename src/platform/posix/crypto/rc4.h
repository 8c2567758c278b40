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

  // Schedules the key again, starting the keystream afresh.
  void Schedule(std::span<const std::uint8_t> key);

  // XORs the next length bytes of keystream into data, in place.
  void Apply(std::uint8_t* data, std::size_t length);

  // The same in portable C++ alone, which Apply runs where the x86-64
  // assembly cannot run.
  void ApplyPortable(std::uint8_t* data, std::size_t length);

 private:
  // The permutation, one byte value per 32-bit entry: on the machines measured
  // (docs/performance.md) 32-bit entries ran faster than byte entries, since
  // loads and stores need no narrowing and the table (1 KiB) stays in L1.
  std::uint32_t state_[256];
  std::uint32_t i_ = 0;  // always 0..255
  std::uint32_t j_ = 0;  // always 0..255
};
