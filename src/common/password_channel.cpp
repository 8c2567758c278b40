#include "password_channel.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <span>

#include "console_lines.h"
#include "platform/secret_input.h"
#include "report_error.h"
#include "text/password_bytes.h"
#include "text/text_format.h"
#include "text/utf_text.h"

namespace {

constexpr const char* kVariable = "VAULTPACK_PASSWORD_FD";
constexpr std::size_t kLongestSecret = 4096;
constexpr std::u16string_view kFromZeroAlone =
    u" can come from descriptor 0 alone (standard input: a file, a pipe or the console); ";

// Decimal digits alone.
bool ParseDescriptor(const char* text, int& descriptor) {
  if (*text == '\0') {
    return false;
  }
  long long value = 0;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9') {
      return false;
    }
    value = value * 10 + (*at - '0');
    if (value > INT_MAX) {
      return false;
    }
  }
  descriptor = static_cast<int>(value);
  return true;
}

// Room for the longest secret and the CR of a CR LF, cleared when it goes.
class LineBuffer {
 public:
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() { SecureZeroMemory(bytes_.data(), bytes_.size()); }

  std::span<char> Span() { return bytes_; }
  std::string_view View() const { return {bytes_.data(), length_}; }
  void SetLength(std::size_t length) { length_ = length; }

 private:
  std::array<char, kLongestSecret + 1> bytes_{};
  std::size_t length_ = 0;
};

}  // namespace

SecretFromDescriptor::~SecretFromDescriptor() { ClearPassword(text_); }

class ChannelReading {
 public:
  ChannelReading(const SecretWords& words, int descriptor)
      : words_(words), descriptor_(descriptor), digits_(static_cast<unsigned>(descriptor), 10) {}

  ChannelOutcome Take(Asking asking, SecretFromDescriptor& secret) {
    bool terminal = false;
    switch (OpenSecretInput(descriptor_, terminal)) {
      case SecretInput::kNotOpen:
        Refuse({kVariable16, u" names descriptor ", digits_.View(), u", which is not open; "});
        return ChannelOutcome::kRefused;
      case SecretInput::kOnlyStandardInput:
        Refuse({kVariable16, u" names descriptor ", digits_.View(), u"; on Windows the ",
                words_.name, kFromZeroAlone});
        return ChannelOutcome::kRefused;
      case SecretInput::kReady:
        break;
    }
    LineBuffer first;
    if (!ReadOne(words_.prompt, first)) {
      return ChannelOutcome::kRefused;
    }
    if (terminal && asking == Asking::kTwiceOnATerminal) {
      LineBuffer second;
      if (!ReadOne(words_.prompt_again, second)) {
        return ChannelOutcome::kRefused;
      }
      if (first.View() != second.View()) {
        Refuse({u"The two ", words_.name, u"s typed differ; "});
        return ChannelOutcome::kRefused;
      }
    }
    DecodeUtf8LosslessInto(first.View(), secret.text_);
    return ChannelOutcome::kTaken;
  }

 private:
  static constexpr std::u16string_view kVariable16 = kPasswordVariable;

  // Refused when it cannot be read, is too long or is empty.
  bool ReadOne(std::u16string_view prompt, LineBuffer& line) {
    std::size_t length = 0;
    DWORD code = ERROR_SUCCESS;
    const SecretLine read = ReadSecretLine(descriptor_, prompt, line.Span(), length, code);
    if (read == SecretLine::kReadFailed) {
      std::array<char16_t, 256> message{};
      ReportError(JoinInPlace({u"The ", words_.name, u" cannot be read from descriptor ",
                               digits_.View(), u".\n"},
                              message),
                  code);
      return false;
    }
    if (length > 0 && line.Span()[length - 1] == '\r') {
      --length;
    }
    if (read == SecretLine::kTooLong || length > kLongestSecret) {
      Refuse({u"The ", words_.name, u" on descriptor ", digits_.View(),
              u" is longer than 4096 bytes; "});
      return false;
    }
    if (length == 0) {
      Refuse({u"The ", words_.name, u" on descriptor ", digits_.View(), u" is empty; ",
              words_.when_empty, u"; "});
      return false;
    }
    line.SetLength(length);
    return true;
  }

  // What is wrong, then what it leaves.
  void Refuse(std::initializer_list<std::u16string_view> what) {
    WriteLine(ConsoleStream::Error, what);
    WriteLine(ConsoleStream::Error, {words_.nothing_done, u".\n"});
  }

  const SecretWords& words_;
  int descriptor_;
  NumberDigits digits_;
};

ChannelOutcome TakeChannelSecret(const SecretWords& words, Asking asking, IfVariableUnset unset,
                                 SecretFromDescriptor& secret) {
  const char* setting = std::getenv(kVariable);
  if (setting == nullptr) {
    bool terminal = false;
    if (unset == IfVariableUnset::kAskStandardInputTerminal &&
        OpenSecretInput(0, terminal) == SecretInput::kReady && terminal) {
      return ChannelReading(words, 0).Take(asking, secret);
    }
    return ChannelOutcome::kNone;
  }
  int descriptor = 0;
  if (!ParseDescriptor(setting, descriptor)) {
    WriteLine(ConsoleStream::Error,
              {kPasswordVariable, u" does not hold a descriptor number (such as 3); ",
               words.nothing_done, u".\n"});
    return ChannelOutcome::kRefused;
  }
  return ChannelReading(words, descriptor).Take(asking, secret);
}
