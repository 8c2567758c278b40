/*
 * Builds the messages that tests compare with vaultkey's output, by joining fixed text around a
 * fingerprint or a file name. Each function depends on its argument alone, and each result ends in
 * a newline, so expected texts can be appended to one another as they are.
 */
#include "vaultkey_output.h"

std::string CreatedLines(const std::string& fingerprint) {
  return "A key-exchange pair has been created: " + fingerprint + "\n";
}

std::string AlreadyThereLines(const std::string& fingerprint) {
  // Two lines in one string: the newline that ends the fingerprint's line opens the second
  // literal.
  return "The default key container already holds a key-exchange pair: " + fingerprint +
         "\nNothing has been changed.\n";
}

std::string ExportedLine(const std::string& file) {
  return "The key-exchange pair has been written to " + file + ".\n";
}

std::string ExportWarning(const std::string& file) {
  return "Warning: " + file +
         " holds the key-exchange pair as an unencrypted private key. Keep it as private as the "
         "key container: whoever can read it can open every file you protected without a "
         "password. \"vaultkey export --encrypt <file>\" writes it under a passphrase instead.\n";
}

std::string ExportExists(const std::string& file) {
  return "The file " + file +
         " exists already; vaultkey export writes only a new file, which it makes for you alone, "
         "and leaves one that is there as it is.\n";
}

std::string ExportNotOnDisk(const std::string& file) {
  return "The file " + file +
         " is a device or a pipe, not a file on disk; vaultkey export writes only a new file on "
         "disk.\n";
}

std::string ImportedLine(const std::string& fingerprint) {
  return "The key-exchange pair has been imported: " + fingerprint + "\n";
}

std::string ImportRefusedLines(const std::string& fingerprint) {
  // Only the fingerprint varies. $XDG_DATA_HOME and ~ are part of the message and are not
  // expanded, so the expected text is the same whatever the environment of the test.
  return "The default key container already holds a key-exchange pair: " + fingerprint +
         "\nvaultkey import never replaces a pair. Files written without a password under that "
         "pair open only with it: keep a copy first (\"vaultkey export <file>\"), then remove the "
         "pair by hand (on Linux the file exchange-key.pem in $XDG_DATA_HOME/vaultpack or "
         "~/.local/share/vaultpack; on Windows the user's default key container of the Microsoft "
         "Enhanced Cryptographic Provider, see vaultkey(1)) and import again.\n";
}
