/*
 * Starts vaultpack's profile in the shared front end, also for out-of-memory reports.
 */
#include "platform/entry.h"
#include "vaultpack_profile.h"

const bool kTakesPasswordArgument = true;

int ToolMain(const std::vector<std::u16string>& arguments) {
  return RunTool(kVaultpackProfile, arguments);
}

int ToolOutOfMemory() { return ReportOutOfMemory(kVaultpackProfile); }
