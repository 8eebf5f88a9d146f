#include "cli/commands.h"

namespace fixdesk::cli {

std::vector<Command> allCommands() {
  return {
      {"scan", "fixdesk scan [--help]",
       "Finds the appliances in the local networks and prints each as one line of JSON as it is found.", runScan},
      {"connect", "fixdesk connect DEVICE...",
       "Connects to each appliance over SSH and prints its record as JSON. A DEVICE is a serial or an IPv4 address.",
       runConnect},
      {"status", "fixdesk status DEVICE...",
       "Prints each appliance's record with its recovery and health-check status as JSON.", runStatus},
      {"recover", "fixdesk recover DEVICE... [--branch BRANCH] [--factory-reset]",
       "Reinstalls the software on each appliance and follows it to its end: progress on standard error, the "
       "final state as JSON on standard output; the exit status tells the outcome.",
       runRecover},
      {"reboot", "fixdesk reboot DEVICE...", "Reboots each appliance and follows it until it is back, as recover does.",
       runReboot},
      {"logs", "fixdesk logs DEVICE PATH", "Has the appliance collect a log bundle and saves it to PATH.", runLogs},
      {"terminal", "fixdesk terminal DEVICE",
       "Opens a shell on the appliance in this terminal and ends with the shell's exit status.", runTerminal},
      {"", "fixdesk [--automation]", "Opens the window. --automation lets a WebDriver session control it (for tests).",
       runWindow},
      {"--help", "fixdesk --help", "Describes every option; fixdesk COMMAND --help describes one command.", runHelp},
      {"--serve", "fixdesk --serve [--listen 127.0.0.1:PORT] [--token TOKEN] [--save-dir DIR]",
       "Browser mode: serves the page and its operations on a loopback address (default 127.0.0.1 with a free "
       "port) and prints the page's address with the token. Calls need the token (--token, else FIXDESK_TOKEN, "
       "else a random one). Files to save go into DIR (default the current folder). Stops on Ctrl+C.",
       runServe},
      {"--set-service-password", "fixdesk --set-service-password < password",
       "Reads the service-mode password from standard input and stores its digest in the settings.",
       runSetServicePassword},
      {"--set-admin-password", "fixdesk --set-admin-password < password",
       "Reads the appliances' admin password from standard input and stores it for this user only "
       "(FIXDESK_ADMIN_PASSWORD, when set, takes precedence).",
       runSetAdminPassword},
      {"--forget-host", "fixdesk --forget-host ADDRESS",
       "Removes the recorded SSH host key of ADDRESS (port 22 unless given), after the appliance was reinstalled "
       "and presents a new key.",
       runForgetHost},
  };
}

}  // namespace fixdesk::cli
