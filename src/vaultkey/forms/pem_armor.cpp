#include "forms/pem_armor.h"

namespace {

constexpr std::string_view kDashes = "-----";
constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";

// Without its line end (LF or CR LF); next gets the next line's offset.
std::string_view LineAt(std::string_view text, std::size_t offset, std::size_t& next) {
  const std::size_t end = text.find('\n', offset);
  next = end == std::string_view::npos ? text.size() : end + 1;
  std::string_view line =
      text.substr(offset, (end == std::string_view::npos ? text.size() : end) - offset);
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// Trailing blanks after an armor line are passed over.
std::string_view WithoutTrailingBlanks(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  return line;
}

bool ArmorLabel(std::string_view line, std::string_view start, std::string_view& label) {
  line = WithoutTrailingBlanks(line);
  if (!line.starts_with(start) || !line.ends_with(kDashes) ||
      line.size() < start.size() + kDashes.size()) {
    return false;
  }
  label = line.substr(start.size(), line.size() - start.size() - kDashes.size());
  return true;
}

}  // namespace

PemSearch NextPemBlock(std::string_view text, std::size_t& offset, PemBlock& block) {
  block = PemBlock{};
  std::size_t next = 0;
  bool begun = false;
  std::size_t body_start = 0;
  bool in_headers = false;
  while (offset < text.size()) {
    const std::string_view line = LineAt(text, offset, next);
    if (!begun) {
      if (ArmorLabel(line, kBegin, block.label)) {
        begun = true;
        in_headers = true;
        body_start = next;
      }
    } else {
      std::string_view label;
      if (ArmorLabel(line, kEnd, label)) {
        if (label != block.label) {
          return PemSearch::kUnended;
        }
        block.base64 = text.substr(body_start, offset - body_start);
        offset = next;
        return PemSearch::kFound;
      }
      // Headers ("Name: value") stand first, ended by an empty line.
      if (in_headers && line.find(':') != std::string_view::npos) {
        if (line.starts_with("Proc-Type:") && line.find("ENCRYPTED") != std::string_view::npos) {
          block.encrypted = true;
        } else {
          block.other_headers = true;
        }
        body_start = next;
      } else if (in_headers) {
        in_headers = false;
        if (line.empty() && (block.encrypted || block.other_headers)) {
          body_start = next;
        }
      }
    }
    offset = next;
  }
  return begun ? PemSearch::kUnended : PemSearch::kNoBlock;
}

PemSearch FirstPemBlock(std::string_view text, PemBlock& block) {
  std::size_t offset = 0;
  return NextPemBlock(text, offset, block);
}
