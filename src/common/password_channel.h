// The password channel: a secret read from the descriptor VAULTPACK_PASSWORD_FD names.
#pragma once

#include <string>
#include <string_view>

// How one use of the channel names its secret and what a refusal leaves.
struct SecretWords {
  std::u16string_view name;          // "password"
  std::u16string_view prompt;        // on a terminal, "Password: "
  std::u16string_view prompt_again;  // on a terminal, the second time
  std::u16string_view when_empty;    // why an empty one is refused
  std::u16string_view nothing_done;  // what a refusal leaves: "nothing has been opened"
};

enum class Asking {
  kOnce,
  kTwiceOnATerminal,  // a terminal is asked again; two answers that differ are refused
};

enum class IfVariableUnset {
  kNoSecret,
  kAskStandardInputTerminal,  // standard input, when it is a terminal
};

// Cleared when it goes.
class SecretFromDescriptor {
 public:
  SecretFromDescriptor() = default;
  SecretFromDescriptor(const SecretFromDescriptor&) = delete;
  SecretFromDescriptor& operator=(const SecretFromDescriptor&) = delete;
  ~SecretFromDescriptor();

  std::u16string_view View() const { return text_; }

 private:
  friend class ChannelReading;
  std::u16string text_;
};

enum class ChannelOutcome {
  kNone,     // nothing to read it from
  kTaken,    // secret holds it, not empty
  kRefused,  // said on standard error
};

// One line up to LF or CR LF, at most 4096 bytes, decoded as an argument is; the bytes read are
// cleared on every path.
ChannelOutcome TakeChannelSecret(const SecretWords& words, Asking asking, IfVariableUnset unset,
                                 SecretFromDescriptor& secret);

inline constexpr std::u16string_view kPasswordVariable = u"VAULTPACK_PASSWORD_FD";
