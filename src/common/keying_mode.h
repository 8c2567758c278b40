// How a protected file is keyed: in password mode with a key derived from
// the password, in key-blob mode with a session key whose wrapped blob
// heads the file. The front end decides it once, from the password it was
// given, and the file routines take it as decided.
#pragma once

enum class KeyingMode {
  kPassword,  // a non-empty password was given
  kKeyBlob,   // none, or an empty one
};
