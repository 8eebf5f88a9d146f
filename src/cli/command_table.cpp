/*
 * Holds the texts that describe each way to start the program and prints the help and version from
 * them. The table has no functions in it: allCommands in commands.cpp joins each entry by name
 * with the function that runs it. printHelp walks the same table, so a new entry shows up in the
 * help without further work.
 */
#include "cli/command_table.h"

#include <cstdio>

#include "platform/settings.h"

namespace fixdesk::cli {

// Each name must also be a key of the map in allCommands, which otherwise throws when it looks the
// name up. The order here is the order of the help. The list is built anew on each call, so
// callers own their copy.
std::vector<CommandInfo> commandTable() {
  return {
      {"scan", "fixdesk scan [--table] [--explain]",
       "Finds the appliances in the local networks and prints each as one line of JSON as it is found; "
       "--explain then says what was searched and why an appliance may be missing."},
      {"connect", "fixdesk connect DEVICE...",
       "Connects to each appliance over SSH and prints its record as JSON. A DEVICE is a serial or an IPv4 address."},
      {"status", "fixdesk status DEVICE...",
       "Prints each appliance's record with its recovery and health-check status as JSON."},
      {"recover", "fixdesk recover DEVICE... [--branch BRANCH] [--factory-reset]",
       "Reinstalls the software on each appliance and follows it to its end: progress on standard error, the "
       "final state as JSON on standard output; the exit status tells the outcome."},
      {"reboot", "fixdesk reboot DEVICE...",
       "Reboots each appliance and follows it until it is back, as recover does."},
      {"logs", "fixdesk logs DEVICE PATH", "Has the appliance collect a log bundle and saves it to PATH."},
      {"terminal", "fixdesk terminal DEVICE",
       "Opens a shell on the appliance in this terminal and ends with the shell's exit status."},
      {"", "fixdesk [--automation]", "Opens the window. --automation lets a WebDriver session control it (for tests)."},
      {"--help", "fixdesk --help", "Describes every option; fixdesk COMMAND --help describes one command."},
      {"--version", "fixdesk --version", "Prints the version."},
      {"--serve", "fixdesk --serve [--listen 127.0.0.1:PORT] [--token-file FILE] [--save-dir DIR]",
       "Browser mode: serves the page and its operations on a loopback address (default 127.0.0.1 with a free "
       "port) and prints the page's address with the token. Calls need the token (the one line of FILE, else "
       "FIXDESK_TOKEN, else a random one). Files to save go into DIR (default the current folder). Stops on Ctrl+C."},
      {"--set-service-password", "fixdesk --set-service-password < password",
       "Reads the service-mode password from standard input and stores its digest in the settings."},
      {"--set-admin-password", "fixdesk --set-admin-password < password",
       "Reads the appliances' admin password from standard input and stores it for this user only "
       "(FIXDESK_ADMIN_PASSWORD, when set, takes precedence)."},
      {"--forget-host", "fixdesk --forget-host ADDRESS",
       "Removes the recorded SSH host key of ADDRESS (port 22 unless given), after the appliance was reinstalled "
       "and presents a new key."},
  };
}

void printHelp() {
  std::fputs("Velorin Fixdesk: finds, recovers and configures Velorin appliances in the local network.\n\n", stdout);
  // Prints the usage and not the name, which is empty for the window. The layout is two spaces,
  // the usage, then the summary indented by six on its own line; the version test searches for a
  // usage line in exactly this form.
  for (const auto& c : commandTable()) std::printf("  %s\n      %s\n", c.usage.c_str(), c.summary.c_str());
  std::printf("\nSettings and known hosts live in %s.\n", platform::configDir().c_str());
}

void printVersion() {
  // FIXDESK_VERSION has to be a string literal: it is passed for %s here and joined to
  // neighbouring literals in the test.
  std::printf("fixdesk %s\n", FIXDESK_VERSION);
}

}  // namespace fixdesk::cli
