#include "cli/commands.h"

namespace fixdesk::cli {

std::vector<Command> allCommands() {
  return {
      {"", "fixdesk [--automation]",
       "Opens the window. --automation lets a WebDriver session control it (for tests).", runWindow},
      {"--help", "fixdesk --help", "Describes every option.", runHelp},
      {"--set-service-password", "fixdesk --set-service-password < password",
       "Reads the service-mode password from standard input and stores its digest in the settings.",
       runSetServicePassword},
      {"--set-admin-password", "fixdesk --set-admin-password < password",
       "Reads the appliances' admin password from standard input and stores it for this user only "
       "(FIXDESK_ADMIN_PASSWORD, when set, takes precedence).",
       runSetAdminPassword},
  };
}

}  // namespace fixdesk::cli
