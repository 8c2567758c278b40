#include "progress/progress_line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr std::array<std::string_view, 7> kUnits = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
constexpr double kUnitStep = 1024.0;
constexpr std::uint64_t kSecondsPerMinute = 60;
constexpr std::uint64_t kSecondsPerHour = 3600;
// A time left beyond this is not worth its digits.
constexpr double kLongestTimeLeft = 99.0 * 3600 + 59 * 60 + 59;

}  // namespace

ProgressLine::ProgressLine(std::uint64_t done, std::optional<std::uint64_t> total,
                           std::chrono::nanoseconds elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  if (total.has_value()) {
    AppendOfTotal(done, *total, rate);
    return;
  }
  AppendSize(done);
  Append("  ");
  AppendApproximateSize(rate);
  Append("/s");
}

void ProgressLine::AppendOfTotal(std::uint64_t done, std::uint64_t total, double rate) {
  // A source that grew as it was read is done when its first total bytes are.
  const std::uint64_t counted = std::min(done, total);
  // Rounded down, so that 100 means all is done.
  constexpr std::uint64_t kExactUpTo = std::numeric_limits<std::uint64_t>::max() / 100;
  const std::uint64_t percent =
      counted == total
          ? 100
          : std::min<std::uint64_t>(
                99, counted <= kExactUpTo ? counted * 100 / total : counted / (total / 100));

  Append(percent < 10 ? "  " : (percent < 100 ? " " : ""));
  AppendDecimal(percent);
  Append("%  ");
  AppendSize(done);
  Append(" of ");
  AppendSize(total);
  Append("  ");
  AppendApproximateSize(rate);
  Append("/s  ");
  const double left = static_cast<double>(total - counted);
  if (counted == total) {
    AppendDuration(0);
  } else if (rate < 1.0 || left / rate > kLongestTimeLeft) {
    Append("--:--");
  } else {
    AppendDuration(static_cast<std::uint64_t>(std::ceil(left / rate)));
  }
  Append(" left");
}

void ProgressLine::Append(std::string_view text) {
  const std::size_t room = text_.size() - length_;
  length_ += text.copy(text_.data() + length_, std::min(room, text.size()));
}

void ProgressLine::AppendDecimal(std::uint64_t number, std::size_t least_digits) {
  std::array<char, 20> digits{};
  std::size_t first = digits.size();
  do {
    digits.at(--first) = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0 || digits.size() - first < least_digits);
  Append(std::string_view(digits.data() + first, digits.size() - first));
}

void ProgressLine::AppendSize(std::uint64_t bytes) {
  if (bytes < 1024) {
    AppendDecimal(bytes);
    Append(" B");
    return;
  }
  AppendApproximateSize(static_cast<double>(bytes));
}

// One decimal in the largest unit that keeps the number below 1024 once rounded.
void ProgressLine::AppendApproximateSize(double bytes) {
  std::size_t unit = 0;
  double value = bytes;
  while (unit + 1 < kUnits.size() && std::round(value * 10) >= kUnitStep * 10) {
    value /= kUnitStep;
    ++unit;
  }
  const auto tenths = static_cast<std::uint64_t>(std::round(value * 10));
  AppendDecimal(tenths / 10);
  if (unit != 0) {
    Append(".");
    AppendDecimal(tenths % 10);
  }
  Append(" ");
  Append(kUnits.at(unit));
}

// m:ss below an hour, h:mm:ss from then on.
void ProgressLine::AppendDuration(std::uint64_t seconds) {
  const std::uint64_t hours = seconds / kSecondsPerHour;
  const std::uint64_t minutes = seconds % kSecondsPerHour / kSecondsPerMinute;
  if (hours != 0) {
    AppendDecimal(hours);
    Append(":");
    AppendDecimal(minutes, 2);
  } else {
    AppendDecimal(minutes);
  }
  Append(":");
  AppendDecimal(seconds % kSecondsPerMinute, 2);
}
