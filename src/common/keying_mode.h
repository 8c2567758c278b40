// How a protected file is keyed, decided once by the front end from the password it was given.
#pragma once

enum class KeyingMode {
  kPassword,  // a non-empty password was given
  kKeyBlob,   // none, or an empty one
};
