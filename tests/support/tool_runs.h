// What the end-to-end and fault tests share about runs: the tool, its environment, its container.
#pragma once

#include <string>
#include <vector>

// vaultpack, vaultunpack, and the key-pair companion vaultkey.
enum class Tool { kPack, kUnpack, kKey };

// The tool's program name, without the directory or a platform's suffix.
const char* ToolName(Tool tool);

// The tool's program of this build.
std::string BuiltProgram(Tool tool);

// HOME, the locale, PATH, and in a sanitized build the settings that make findings fail with 98.
std::vector<std::string> ToolEnvironment(const std::string& home);

// Where the user's default key container is below the home, and the name
// of its key-exchange pair's file.
inline constexpr const char* kContainerPath = ".local/share/vaultpack";
inline constexpr const char* kKeyFileName = "exchange-key.pem";

// The user's default key container under home, and its key-exchange pair's
// file.
std::string ContainerOf(const std::string& home);
std::string KeyFileOf(const std::string& home);

// In the key file's form, for tests that need a pair but are not about making one (seconds each).
const std::string& TestPairPem();

// Puts the test pair into the default container under home, as a run that
// made it would leave it: the folders 0700, the key file 0600.
void PlantTestPair(const std::string& home);
