#pragma once

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace fixdesk::cli {

// Exit statuses of the commands that follow devices: 0 only for "succeeded".
inline constexpr int kExitSucceeded = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnverified = 3;
inline constexpr int kExitCancelled = 4;

struct OptionRule {
  std::string name;  // "--branch"
  bool takesValue = false;
};

struct ParsedArgs {
  std::map<std::string, std::string> options;  // a flag maps to ""
  std::vector<std::string> positionals;

  bool has(const std::string& name) const { return options.contains(name); }
  std::string value(const std::string& name, const std::string& otherwise = "") const;
};

// "--name VALUE", "--name=VALUE" and flags; "--" ends the options. "-h" is "--help", which every
// command knows. Errors are the texts a user sees after "fixdesk COMMAND: ".
std::expected<ParsedArgs, std::string> parseArgs(const Args& args, const std::vector<OptionRule>& options);

// What a command accepts: its help text, its options and how many device names.
struct CommandLine {
  std::string name;  // "recover"
  std::string help;  // the whole --help text
  std::vector<OptionRule> options = {};
  std::size_t minNames = 1;
  std::size_t maxNames = SIZE_MAX;
  std::string namesLabel = "at least one DEVICE";  // for the "needs …" message
};

// The parsed arguments, or the exit status to end with at once: 0 after printing the help, the usage
// status after printing what is wrong on standard error.
std::expected<ParsedArgs, int> parseCommandLine(const CommandLine& command, const Args& args);

}  // namespace fixdesk::cli
