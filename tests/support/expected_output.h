// The programs' texts as the tests expect them, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tool_runs.h"

inline constexpr const char* kUsageText =
    "Usage: <example.exe> <source file> <destination file> | <password>\n"
    "<password> is optional.\n"
    "Press any key to exit.";
inline constexpr const char* kPackSourceEmpty = "Blad! Plik z danymi do szyfrowania jest pusty";
inline constexpr const char* kPackDestinationNotEmpty =
    "Blad! Plik, do ktorego maja zostac zapisane zaszyfrowane dane nie jest pusty";
inline constexpr const char* kUnpackSourceEmpty = "Blad! Plik z danymi do deszyfrowania jest pusty";
inline constexpr const char* kUnpackDestinationNotEmpty =
    "Blad! Plik, do ktorego maja zostac zapisane zdeszyfrowane dane nie jest pusty";

// The guard's line for a destination that another user planted.
enum class PlantedKind { kFile, kFifo, kLink };
std::string PlantedRefusal(PlantedKind what, const std::string& name);

// The three lines that the tools write on standard error for one failure.
std::string ErrorReport(std::string_view message, std::uint32_t code);

// The front end's failure text of a tool.
std::string_view FailureMessage(Tool tool);

// What a failed run writes on standard error: the step's report, then the
// front end's, both with the step's code.
std::string FailureReports(Tool tool, std::string_view message, std::uint32_t code);

// A tool's failure text for a write to the destination.
std::string_view WriteFailure(Tool tool);

// vaultpack: opening both files and acquiring the provider.
std::string PackOpenedLines(const std::string& source, const std::string& destination);
// vaultpack: the password key's three steps.
std::string PackPasswordKeyLines();
// vaultpack: the envelope's steps up to the written blob.
std::string PackEnvelopeLines(bool pair_retrieved, std::uint32_t blob_length);
// vaultpack: the buffer's line.
std::string PackBufferLine();
// vaultpack: the two success lines.
std::string PackSuccessLines(const std::string& source, const std::string& destination);
// vaultpack: all that a successful password-mode run writes.
std::string PackPasswordRun(const std::string& source, const std::string& destination);
// vaultpack: all that a successful key-blob-mode run writes.
std::string PackKeyBlobRun(const std::string& source, const std::string& destination,
                           bool pair_retrieved, std::uint32_t blob_length);

// vaultunpack: opening both files and acquiring the provider.
std::string UnpackOpenedLines(const std::string& source, const std::string& destination);
// vaultunpack: all that a successful run writes (either mode).
std::string UnpackRun(const std::string& source, const std::string& destination);
