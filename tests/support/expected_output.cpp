/*
 * Assembles the expected output of the two tools from small pieces, so that a test can compare a
 * whole run or only the steps it reached. The run functions join the step functions in the order
 * in which the lines must appear, and the failure functions all go through ErrorReport. Nothing is
 * kept between calls; each text depends on the arguments alone. Spaces before line ends are part
 * of the texts.
 */
#include "expected_output.h"

#include <cstdio>

// The message keeps its own line end, so one that ends in a newline is followed by an empty line
// before the number.
std::string ErrorReport(std::string_view message, std::uint32_t code) {
  // A 32-bit code takes at most eight hex digits and the terminator. It prints in lower case
  // without a prefix: 0x80090005 gives "80090005".
  char number[16];
  std::snprintf(number, sizeof number, "%x", static_cast<unsigned>(code));
  return "An error occurred in the program. \n" + std::string(message) + "\n" + "Error number " +
         number + ".\n";
}

std::string PlantedRefusal(PlantedKind what, const std::string& name) {
  constexpr const char* kShared = ", in a folder where everyone may make names: ";
  switch (what) {
    case PlantedKind::kFile:
      return "The file " + name + " belongs to another user" + kShared +
             "it is left as it is and nothing is written.\n";
    case PlantedKind::kFifo:
      return "The name " + name + " is another user's FIFO" + kShared +
             "nothing is written into it.\n";
    case PlantedKind::kLink:
      // Leaves the switch for the return below it, so the function ends in a return whatever the
      // value.
      break;
  }
  return "The name " + name + " is another user's symbolic link" + kShared +
         "it is not followed and nothing is written.\n";
}

std::string_view FailureMessage(Tool tool) {
  return tool == Tool::kPack ? "Error encrypting file!\n" : "Error decrypting file!\n";
}

std::string FailureReports(Tool tool, std::string_view message, std::uint32_t code) {
  return ErrorReport(message, code) + ErrorReport(FailureMessage(tool), code);
}

std::string_view WriteFailure(Tool tool) {
  return tool == Tool::kPack ? "Error writing ciphertext.\n" : "Error writing plaintext.\n";
}

std::string PackOpenedLines(const std::string& source, const std::string& destination) {
  return "The source plaintext file, " + source + ", is open. \n" + "The destination file, " +
         destination + ", is open. \n" + "A cryptographic provider has been acquired. \n";
}

std::string PackPasswordKeyLines() {
  return "A hash object has been created. \n"
         "The password has been added to the hash. \n"
         "An encryption key is derived from the password hash. \n";
}

// Only the line on the retrieved public key is conditional. The length is printed in decimal, so
// 140 gives "The key BLOB is 140 bytes long."
std::string PackEnvelopeLines(bool pair_retrieved, std::uint32_t blob_length) {
  std::string lines = "A session key has been created. \n";
  if (pair_retrieved) {
    lines += "The user public key has been retrieved. \n";
  }
  lines += "The key BLOB is " + std::to_string(blob_length) + " bytes long. \n";
  lines +=
      "Memory is allocated for the key BLOB. \n"
      "The key has been exported. \n"
      "A file header has been written. \n"
      "The key BLOB has been written to the file. \n";
  return lines;
}

std::string PackBufferLine() { return "Memory has been allocated for the buffer. \n"; }

std::string PackSuccessLines(const std::string& source, const std::string& destination) {
  return "Encryption of the file " + source + " was successful. \n" +
         "The encrypted data is in file " + destination + ".\n";
}

// Nine lines in all: three for opening, three for the key, one for the buffer and two for success.
std::string PackPasswordRun(const std::string& source, const std::string& destination) {
  return PackOpenedLines(source, destination) + PackPasswordKeyLines() + PackBufferLine() +
         PackSuccessLines(source, destination);
}

// The envelope's lines take the place of the password's, which makes twelve lines, or thirteen
// when the pair was retrieved.
std::string PackKeyBlobRun(const std::string& source, const std::string& destination,
                           bool pair_retrieved, std::uint32_t blob_length) {
  return PackOpenedLines(source, destination) + PackEnvelopeLines(pair_retrieved, blob_length) +
         PackBufferLine() + PackSuccessLines(source, destination);
}

std::string UnpackOpenedLines(const std::string& source, const std::string& destination) {
  return "The source encrypted file, " + source + ", is open. \n" + "The destination file, " +
         destination + ", is open. \n" + "A cryptographic provider has been acquired. \n";
}

// Five lines, with none for the key or the buffer, which is why one text serves both modes.
std::string UnpackRun(const std::string& source, const std::string& destination) {
  return UnpackOpenedLines(source, destination) + "Decryption of the file " + source +
         " was successful. \n" + "The decrypted data is in file " + destination + ".\n";
}
