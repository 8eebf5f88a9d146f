#pragma once

#include <string>
#include <vector>

namespace fixdesk::cli {

// One way to start the program, as `fixdesk --help` lists it: `fixdesk NAME ARGS...`. The empty
// name is the window, which runs when no other name matches.
struct CommandInfo {
  std::string name;
  std::string usage;
  std::string summary;
};

// Kept apart from the commands themselves, so that the program's front (front_main.cpp) prints the
// help without loading what the commands need.
std::vector<CommandInfo> commandTable();

// The help: every command with its summary, and where the settings live.
void printHelp();

// Replaces this process with the program of that name in this program's folder, given args after
// its own path. Returns only when that fails, with the status to end with (the error said).
int execBeside(const std::string& program, const std::vector<std::string>& args);

}  // namespace fixdesk::cli
