#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fixdesk::cli {

using Args = std::vector<std::string>;

// One way to start the program: `fixdesk NAME ARGS...`. The command with the empty name runs
// when no other matches (the window).
struct Command {
  std::string name;
  std::string usage;
  std::string summary;
  std::function<int(const Args& args)> run;
};

std::vector<Command> allCommands();

int runWindow(const Args& args);
int runHelp(const Args& args);
int runVersion(const Args& args);
int runServe(const Args& args);
int runSetServicePassword(const Args& args);
int runSetAdminPassword(const Args& args);
int runScan(const Args& args);
int runForgetHost(const Args& args);
int runConnect(const Args& args);
int runStatus(const Args& args);
int runRecover(const Args& args);
int runReboot(const Args& args);
int runLogs(const Args& args);
int runTerminal(const Args& args);

}  // namespace fixdesk::cli
