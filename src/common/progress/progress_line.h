// The progress line's text, " 42%  430.1 MiB of 1.0 GiB  215.3 MiB/s  0:03 left", made in place.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

class ProgressLine {
 public:
  // For a stream, of no known length: "430.1 MiB  215.3 MiB/s".
  ProgressLine(std::uint64_t done, std::optional<std::uint64_t> total,
               std::chrono::nanoseconds elapsed);

  std::string_view View() const { return {text_.data(), length_}; }

 private:
  void AppendOfTotal(std::uint64_t done, std::uint64_t total, double rate);
  void Append(std::string_view text);
  void AppendDecimal(std::uint64_t number, std::size_t least_digits = 1);
  void AppendSize(std::uint64_t bytes);
  void AppendApproximateSize(double bytes);
  void AppendDuration(std::uint64_t seconds);

  std::array<char, 128> text_{};
  std::size_t length_ = 0;
};
