#include "fault_fixture.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

std::string ToolBinary(Tool tool) {
  switch (tool) {
    case Tool::kPack:
      return VAULTPACK_BINARY;
    case Tool::kUnpack:
      return VAULTUNPACK_BINARY;
    case Tool::kKey:
      break;
  }
  return VAULTKEY_BINARY;
}

std::vector<std::string> ToolCommand(Tool tool, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {ToolBinary(tool)};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::vector<std::string> FaultEnvironment(const std::string& home,
                                          const std::map<std::string, std::string>& fault) {
  std::vector<std::string> environment = ToolEnvironment(home);
  if (!fault.empty()) {
    environment.emplace_back(std::string("LD_PRELOAD=") + VAULTPACK_FAULT_INJECTOR);
  }
  for (const auto& [name, value] : fault) {
    environment.push_back(name);
    environment.back().append("=").append(value);
  }
  return environment;
}

void AddPreload(std::vector<std::string>& environment, const std::string& library) {
  for (std::string& entry : environment) {
    if (entry.starts_with("LD_PRELOAD=")) {
      entry.append(":").append(library);
      return;
    }
  }
  environment.push_back("LD_PRELOAD=" + library);
}

ProcessResult RunTool(Tool tool, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::string& home,
                      const std::map<std::string, std::string>& fault,
                      const std::function<void(pid_t)>& on_stop) {
  ProcessOptions options;
  options.environment = FaultEnvironment(home, fault);
  options.working_directory = directory;
  options.on_stop = on_stop;
  return RunProcess(ToolCommand(tool, arguments), options);
}

std::string LittleEndian32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (std::size_t n = 0; n < 4; ++n) {
    bytes[n] = static_cast<char>((value >> (8 * n)) & 0xFFU);
  }
  return bytes;
}

std::string FullDevice(const Scratch& scratch) {
  const std::string device = scratch.PathOf("full");
  return mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 ? device : "/dev/full";
}

ProcessResult ScratchTest::Run(Tool tool, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& fault,
                               const std::function<void(pid_t)>& on_stop) const {
  return RunTool(tool, arguments, scratch_.path(), home_, fault, on_stop);
}
