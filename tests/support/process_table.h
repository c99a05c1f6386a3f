// The system's processes as /proc shows them (pid, parent, state letter),
// for tests and benchmarks that look for zombies or a process tree. Linux.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kartavel::testing {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  char state = 0;  // 'Z' for a zombie
};

// The entry of one pid; pid 0 when the process no longer exists.
inline ProcessEntry read_process(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  // The command name in parentheses may hold spaces; fields follow the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return {};
  ProcessEntry entry{pid, 0, 0};
  std::istringstream(line.substr(close + 2)) >> entry.state >> entry.parent;
  return entry;
}

inline std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> all;
  for (const auto& dir : std::filesystem::directory_iterator("/proc")) {
    const std::string name = dir.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const ProcessEntry entry = read_process(std::stoi(name));
    if (entry.pid != 0) all.push_back(entry);
  }
  return all;
}

}  // namespace kartavel::testing
