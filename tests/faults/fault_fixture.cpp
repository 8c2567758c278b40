/*
 * Builds the command lines and environments under which the tests run the two programs, and offers
 * probes for what such a run holds or meets. A run passes from ScratchTest::Run through RunTool to
 * RunProcess, and a fault reaches the child only as environment variables beside a preloaded
 * injector. The mode helpers share fixed file names, so a test must create plain.bin, password.bin
 * or key-blob.bin before running a mode that reads it. The memory search needs a live process that
 * the test may read, and a loop device lasts only as long as its object.
 */
#include "fault_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>

std::string ToolBinary(Tool tool) { return BuiltProgram(tool); }

std::vector<std::string> ToolCommand(Tool tool, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {ToolBinary(tool)};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::vector<std::string> FaultEnvironment(const std::string& home,
                                          const std::map<std::string, std::string>& fault) {
  std::vector<std::string> environment = ToolEnvironment(home);
  // Without a fault the injector is not preloaded at all, so an ordinary run is not touched by it.
  if (!fault.empty()) {
    environment.emplace_back(std::string("LD_PRELOAD=") + VAULTPACK_FAULT_INJECTOR);
  }
  for (const auto& [name, value] : fault) {
    environment.push_back(name);
    environment.back().append("=").append(value);
  }
  return environment;
}

// The loader takes its libraries from one LD_PRELOAD list, so a further library joins the existing
// entry: LD_PRELOAD=a.so becomes LD_PRELOAD=a.so:b.so. A second entry of the same name could leave
// one of them unloaded.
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

std::string NameOf(const ToolMode& run) {
  return std::string(run.tool == Tool::kPack ? "vaultpack" : "vaultunpack") +
         (run.password_mode ? " with a password" : " with the key pair");
}

std::vector<std::string> ModeArguments(const ToolMode& run, const std::string& source,
                                       const std::string& destination,
                                       const std::string& password) {
  std::vector<std::string> arguments = {source, destination};
  // The presence of the third argument alone selects password mode; an empty one would still be
  // passed on.
  if (run.password_mode) {
    arguments.push_back(password);
  }
  return arguments;
}

// Packing reads the same plaintext in both modes, while unpacking needs the file that was packed
// in its own mode.
std::string SourceOf(const ToolMode& run) {
  if (run.tool == Tool::kPack) {
    return "plain.bin";
  }
  return run.password_mode ? "password.bin" : "key-blob.bin";
}

// Steps away from lowest by doubling distances, so the limits lie densest just above the point
// where the program starts. From 4 MiB to 16 MiB the distances run from 128 KiB to 8 MiB, which
// with both ends gives nine limits. If lowest equals highest, that value is listed twice.
std::vector<std::size_t> AddressSpaceLimits(std::size_t lowest, std::size_t highest) {
  std::vector<std::size_t> limits = {lowest};
  for (std::size_t above = std::size_t{128} * 1024; lowest + above < highest; above *= 2) {
    limits.push_back(lowest + above);
  }
  limits.push_back(highest);
  return limits;
}

// Shifts make the result independent of the host's byte order: 396 is 0x18C and gives the bytes 8C
// 01 00 00.
std::string LittleEndian32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (std::size_t n = 0; n < 4; ++n) {
    bytes[n] = static_cast<char>((value >> (8 * n)) & 0xFFU);
  }
  return bytes;
}

// Character device 1:7 is Linux's full device, where writes fail for lack of space. Making a node
// takes privilege and a free name; if mknod fails for either reason, the system's own device is
// used.
std::string FullDevice(const Scratch& scratch) {
  const std::string device = scratch.PathOf("full");
  return mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 ? device : "/dev/full";
}

ProcessResult ScratchTest::Run(Tool tool, const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& fault,
                               const std::function<void(pid_t)>& on_stop) const {
  return RunTool(tool, arguments, scratch_.path(), home_, fault, on_stop);
}

// Mappings beyond a gigabyte (a sanitizer's shadow) hold no program data.
std::vector<bool> MemoryHoldsEach(pid_t pid, const std::vector<std::string>& needles) {
  constexpr unsigned long kLargestMapping = 1UL << 30U;
  constexpr std::size_t kChunk = 1U << 20U;
  std::vector<bool> found(needles.size(), false);
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int memory = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  if (memory < 0) {
    // Returning false alone would look like a search that found nothing, so an unreadable process
    // also fails the test.
    ADD_FAILURE() << "cannot read the memory of " << pid;
    return found;
  }
  std::size_t longest = 0;
  for (const std::string& needle : needles) {
    longest = std::max(longest, needle.size());
  }
  const auto all_found = [&found] {
    return std::find(found.begin(), found.end(), false) == found.end();
  };
  // Longer than the step by the longest needle: with 32 bytes, each read covers 1048608 and starts
  // 1048576 after the last, so a needle beginning on a step's final byte is still seen whole.
  std::string chunk(kChunk + longest, '\0');
  for (std::string line; !all_found() && std::getline(maps, line);) {
    unsigned long begin = 0;
    unsigned long end = 0;
    std::array<char, 5> permissions{};
    // Only mappings both readable and writable are searched, which leaves out constants in
    // read-only data. The width in %4s leaves room for the terminator in the five-byte array.
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, permissions.data()) != 3 ||
        permissions[0] != 'r' || permissions[1] != 'w' || end - begin > kLargestMapping) {
      continue;
    }
    // Chunks overlap by the longest needle's length, so that none is missed
    // at a seam.
    for (unsigned long at = begin; !all_found() && at < end; at += kChunk) {
      const std::size_t wanted = std::min<std::size_t>(chunk.size(), end - at);
      const ssize_t count = pread(memory, chunk.data(), wanted, static_cast<off_t>(at));
      // An unreadable step is passed over and the next one tried. After a short read only count
      // bytes are searched, because the rest of the buffer may still hold an earlier chunk.
      if (count <= 0) {
        continue;
      }
      // memmem's two-way search, not a scan from each match of the first
      // byte: such a process's memory holds many of those.
      for (std::size_t index = 0; index < needles.size(); ++index) {
        // A needle once found stays found and is not searched for again. An empty needle matches
        // in the first chunk read.
        found[index] =
            found[index] || memmem(chunk.data(), static_cast<std::size_t>(count),
                                   needles[index].data(), needles[index].size()) != nullptr;
      }
    }
  }
  close(memory);
  return found;
}

bool MemoryHolds(pid_t pid, const std::string& needle) {
  return MemoryHoldsEach(pid, {needle}).front();
}

// losetup picks a free device and prints its path on a line, which is kept without the newline. On
// failure path_ stays empty and why_ holds the reason, so a caller must check path() before use.
LoopDevice::LoopDevice(const std::string& image) {
  ProcessOptions options;
  options.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  const ProcessResult attached = RunProcess({"losetup", "-f", "--show", image}, options);
  if (attached.exit_status == 0 && !attached.standard_output.empty()) {
    path_ = attached.standard_output.substr(0, attached.standard_output.find('\n'));
  } else {
    why_ = "losetup -f --show failed (status " + std::to_string(attached.exit_status) +
           "): " + attached.standard_error;
  }
}

// Detaches only what the constructor attached. The path must not be used afterwards, since the
// system may give the same device to another image.
LoopDevice::~LoopDevice() {
  if (!path_.empty()) {
    ProcessOptions options;
    options.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    RunProcess({"losetup", "-d", path_}, options);
  }
}
