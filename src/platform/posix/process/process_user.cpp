// GetTokenInformation(TokenUser) for the process's own token, and ConvertSidToStringSidW.
#include "process/process_user.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "posix_api.h"
#include "system/error_codes.h"
#include "system/local_memory.h"
#include "text/utf_text.h"

namespace {

constexpr BYTE kSidRevision = 1;
constexpr BYTE kUnixUsersAuthority = 22;
constexpr DWORD kUnixUserKind = 1;
constexpr std::size_t kMostSubAuthorities = 15;

// A SID as the platform lays it out: the 48-bit authority most significant byte first.
struct UnixUserSid {
  BYTE revision = kSidRevision;
  BYTE sub_authority_count = 2;
  std::array<BYTE, 6> authority{0, 0, 0, 0, 0, kUnixUsersAuthority};
  std::array<DWORD, 2> sub_authorities{};
};

constexpr std::string_view kUnixUserPrefix = "S-1-22-1-";

// The pseudo-handle of the process's own token.
bool IsProcessToken(HANDLE token) { return token == GetCurrentProcessToken(); }

std::string SidText(const BYTE* sid) {
  const BYTE count = sid[1];
  std::uint64_t authority = 0;
  for (std::size_t n = 0; n < 6; ++n) {
    authority = (authority << 8U) | sid[2 + n];
  }
  // Part by part: GCC 12 at -O3 takes a temporary's "-" + number for an overlapping copy.
  std::string text = "S-";
  text.append(std::to_string(sid[0]));
  text.push_back('-');
  text.append(std::to_string(authority));
  for (std::size_t n = 0; n < count; ++n) {
    DWORD value = 0;
    std::memcpy(&value, sid + 8 + 4 * n, sizeof value);
    text.push_back('-');
    text.append(std::to_string(value));
  }
  return text;
}

}  // namespace

std::string ProcessUserSidText() {
  return std::string(kUnixUserPrefix) + std::to_string(geteuid());
}

std::optional<uid_t> UserOfSidText(std::string_view text) {
  if (!text.starts_with(kUnixUserPrefix)) {
    return std::nullopt;
  }
  const std::string_view digits = text.substr(kUnixUserPrefix.size());
  std::uint64_t uid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), uid);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
      (digits.size() > 1 && digits[0] == '0') || uid > std::numeric_limits<uid_t>::max()) {
    return std::nullopt;
  }
  return static_cast<uid_t>(uid);
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS information_class, void* information,
                         DWORD length, DWORD* needed) {
  if (needed == nullptr) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  if (!IsProcessToken(token)) {
    return FailWith(ERROR_INVALID_HANDLE);
  }
  if (information_class != TokenUser) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  // The identifier follows the record that points to it.
  *needed = sizeof(TOKEN_USER) + sizeof(UnixUserSid);
  if (information == nullptr || length < *needed) {
    return FailWith(ERROR_INSUFFICIENT_BUFFER);
  }
  UnixUserSid sid;
  sid.sub_authorities = {kUnixUserKind, static_cast<DWORD>(geteuid())};
  auto* user = static_cast<TOKEN_USER*>(information);
  auto* sid_place = reinterpret_cast<BYTE*>(user + 1);
  std::memcpy(sid_place, &sid, sizeof sid);
  user->User.Sid = sid_place;
  user->User.Attributes = 0;
  return TRUE;
}

BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text) {
  if (sid == nullptr || text == nullptr) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  *text = nullptr;
  const auto* bytes = static_cast<const BYTE*>(sid);
  if (bytes[0] != kSidRevision || bytes[1] > kMostSubAuthorities) {
    return FailWith(ERROR_INVALID_PARAMETER);
  }
  const std::u16string wide = DecodeUtf8Lossless(SidText(bytes));
  auto* out = static_cast<WCHAR*>(NewLocalMemory((wide.size() + 1) * sizeof(WCHAR)));
  if (out == nullptr) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
  // The block is zeroed: the text ends with a null.
  std::copy(wide.begin(), wide.end(), out);
  *text = out;
  return TRUE;
}
