// vaultkey's texts as the tests expect them, byte for byte.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kVaultkeyUsage =
    "Usage: vaultkey create | show | export [--encrypt] <file> | import <file>\n"
    "  create         make the default key container and its key-exchange pair when missing\n"
    "  show           print the pair's size and fingerprint\n"
    "  export <file>  write the pair to <file> as an unencrypted PKCS #8 PEM private key\n"
    "  export --encrypt <file>\n"
    "                 the same, encrypted under a passphrase (VAULTPACK_PASSWORD_FD, or typed\n"
    "                 twice at the terminal)\n"
    "  import <file>  make a PEM RSA pair (PKCS #8, encrypted or not, or PKCS #1) the "
    "container's\n"
    "                 key-exchange pair\n";

inline constexpr const char* kNoPairMessage =
    "The default key container holds no key-exchange pair: \"vaultkey create\" makes one, "
    "\"vaultkey import <file>\" takes one in.\n";
inline constexpr const char* kCannotCreatePair = "Could not create a key-exchange pair.\n";
inline constexpr const char* kCannotMakeContainer =
    "The default key container cannot be created.\n";
inline constexpr const char* kCannotStorePair =
    "The key-exchange pair cannot be stored in the default key container.\n";

// create, with a new pair and with the one that is there.
std::string CreatedLines(const std::string& fingerprint);
std::string AlreadyThereLines(const std::string& fingerprint);

// export: the line on standard output and the warning on standard error.
std::string ExportedLine(const std::string& file);
std::string ExportWarning(const std::string& file);
// export: the refusal of a name that is there already, and of one that
// opened a device or a pipe.
std::string ExportExists(const std::string& file);
std::string ExportNotOnDisk(const std::string& file);

// import: the line of an imported pair, and the refusal with one there.
std::string ImportedLine(const std::string& fingerprint);
std::string ImportRefusedLines(const std::string& fingerprint);
