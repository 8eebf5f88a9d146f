// The program users start. It answers `fixdesk --help` itself and hands everything else to
// fixdesk-core beside it (which hands the window on to fixdesk-window), so that the help loads none
// of the libraries the commands need (SSH, HTTP, TLS and theirs).

#include <cstring>

#include "cli/command_table.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    fixdesk::cli::printHelp();
    return 0;
  }
  return fixdesk::cli::execBeside("fixdesk-core", std::vector<std::string>(argv + 1, argv + argc));
}
