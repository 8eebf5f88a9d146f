/*
 * Turns a command's argument list into options and positionals in two layers. parseArgs applies
 * the option rules and returns a mistake as text without printing it; parseCommandLine calls it,
 * then answers help, checks the positionals and prints, which leaves its caller with parsed
 * arguments or a status to end with. Help is answered only once the whole list has parsed, so an
 * unknown option beside --help is still a usage error.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

namespace fixdesk::cli {

std::string ParsedArgs::value(const std::string& name, const std::string& otherwise) const {
  auto it = options.find(name);
  return it == options.end() ? otherwise : it->second;
}

std::expected<ParsedArgs, std::string> parseArgs(const Args& args, const std::vector<OptionRule>& options) {
  ParsedArgs parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      parsed.positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h") arg = "--help";
    std::string name = arg, value;
    // Only the first '=' splits: "--branch=a=b" gives the value "a=b".
    const auto eq = arg.find('=');
    const bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name == "--help") {
      parsed.options[name] = "";
      continue;
    }
    const OptionRule* rule = nullptr;
    for (const auto& o : options) {
      if (o.name == name) rule = &o;
    }
    if (!rule) return std::unexpected(fmt::format("unknown option {}", name));
    if (!rule->takesValue) {
      if (inlineValue) return std::unexpected(fmt::format("option {} takes no value", name));
    } else if (!inlineValue) {
      if (i + 1 >= args.size()) return std::unexpected(fmt::format("option {} needs a value", name));
      // The next argument is the value whatever it looks like, even if it starts with "-"; the
      // increment keeps the loop from reading it again.
      value = args[++i];
    }
    // A repeated option keeps its last value.
    parsed.options[name] = value;
  }
  return parsed;
}

std::expected<ParsedArgs, int> parseCommandLine(const CommandLine& command, const Args& args) {
  auto usage = [&](const std::string& what) {
    fmt::print(stderr, "fixdesk {}: {} (fixdesk {} --help says more)\n", command.name, what, command.name);
    return std::unexpected(kExitUsage);
  };
  auto parsed = parseArgs(args, command.options);
  if (!parsed) return usage(parsed.error());
  // Comes before the count check, so that --help works without any device named.
  if (parsed->has("--help")) {
    std::fputs(command.help.c_str(), stdout);
    return std::unexpected(kExitSucceeded);
  }
  const auto n = parsed->positionals.size();
  if (n < command.minNames) return usage(fmt::format("needs {}", command.namesLabel));
  // Index maxNames is the first positional over the limit, and n > maxNames keeps it in range.
  if (n > command.maxNames) return usage(fmt::format("too many arguments: {}", parsed->positionals[command.maxNames]));
  // An empty PATH would save nothing and an empty DEVICE match nothing, yet both would look like success.
  if (std::ranges::any_of(parsed->positionals, &std::string::empty)) return usage("an argument is empty");
  return *parsed;
}

}  // namespace fixdesk::cli
