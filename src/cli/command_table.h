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

// The version line: "fixdesk 1.0.0".
void printVersion();

}  // namespace fixdesk::cli
