// What the end-to-end and the fault tests share about runs of the
// programs: which tool runs, the environment it gets and where its key
// container is. The texts they write are in expected_output.h.
#pragma once

#include <string>
#include <vector>

// vaultpack, vaultunpack, and the key-pair companion vaultkey.
enum class Tool { kPack, kUnpack, kKey };

// The tool's program name, without the directory or a platform's suffix.
const char* ToolName(Tool tool);

// The tool's program of this build.
std::string BuiltProgram(Tool tool);

// The environment of a run whose key container is under home: HOME, the
// locale, the caller's PATH, and for a sanitized build the settings that
// make every finding fail the run with status 98.
std::vector<std::string> ToolEnvironment(const std::string& home);

// Where the user's default key container is below the home, and the name
// of its key-exchange pair's file.
inline constexpr const char* kContainerPath = ".local/share/vaultpack";
inline constexpr const char* kKeyFileName = "exchange-key.pem";

// The user's default key container under home, and its key-exchange pair's
// file.
std::string ContainerOf(const std::string& home);
std::string KeyFileOf(const std::string& home);

// A 3072-bit key-exchange pair kept with the tests, in the key file's own
// form, for the tests whose container needs a pair but that are not about
// making one: making a pair takes a run up to seconds.
const std::string& TestPairPem();

// Puts the test pair into the default container under home, as a run that
// made it would leave it: the folders 0700, the key file 0600.
void PlantTestPair(const std::string& home);
