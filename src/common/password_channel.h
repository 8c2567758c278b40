// The password channel: a secret that never stands on the command line.
// VAULTPACK_PASSWORD_FD names the descriptor it is read from (a file, a
// pipe, a terminal): its bytes up to the first line end (LF or CR LF) or
// the end of input, at most 4096 of them, decoded from UTF-8 as an
// argument is. Every refusal is said on standard error, in the words of
// the secret it concerns; the bytes read are cleared on every path.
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

// Where the secret comes from when VAULTPACK_PASSWORD_FD is unset.
enum class IfVariableUnset {
  kNoSecret,
  kAskStandardInputTerminal,  // standard input, when it is a terminal
};

// A secret taken from the channel, held in one buffer and cleared when it
// goes.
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

ChannelOutcome TakeChannelSecret(const SecretWords& words, Asking asking, IfVariableUnset unset,
                                 SecretFromDescriptor& secret);

// The variable's name, for the texts that tell how to give a secret.
inline constexpr std::u16string_view kPasswordVariable = u"VAULTPACK_PASSWORD_FD";
