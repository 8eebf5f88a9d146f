/*
 * Saves the log bundle of one device to a path given on the command line. The device is located
 * and connected first, then the app's own download runs with its save dialog replaced by a
 * function that returns the path. Messages go to standard error, so standard output holds nothing
 * but the saved path.
 */
#include <fmt/format.h>

#include "cli/arguments.h"
#include "cli/locate.h"
#include "platform/unique_file.h"

namespace fixdesk::cli {

int runLogs(const Args& args) {
  const CommandLine command{
      .name = "logs",
      .help = R"(usage: fixdesk logs DEVICE PATH

Has DEVICE's recovery agent collect a log bundle, waits until it is ready (up to 5 minutes) and
copies it over SFTP to PATH (a file; an existing one is replaced), as the page's "download logs"
does, without asking where. The path saved to is printed on standard output.

A DEVICE is a serial number (found with a scan of the local networks) or an IPv4 address.

The bundle is written beside PATH and renamed to it once complete, so PATH never holds part of
one; a failed or cancelled copy leaves nothing behind.

Exit status: 0 when the bundle was saved, 1 when it was not, 4 after Ctrl+C, 2 for a usage error.
)",
      .minNames = 2,
      .maxNames = 2,
      .namesLabel = "a DEVICE and a PATH",
  };
  auto parsed = parseCommandLine(command, args);
  // The error of a failed parse is already the exit status.
  if (!parsed) return parsed.error();
  const auto path = parsed->positionals[1];
  EventInbox inbox;
  // Runs on the signal thread while the copy may be under way, hence its own copy of path and the
  // removal of part files before the process ends. It is made before the app, so that threads the
  // app starts inherit the blocked signals.
  Interrupts interrupts([path] {
    platform::removePartFiles(path);
    exitNow(kExitCancelled);
  });
  auto app = newCliApp(inbox);
  // The path is known before the bundle exists: the app's save dialog answers with it.
  app->saveDialog = [path](const std::string&) -> base::Result<std::string> { return path; };
  const auto d = locate(*app, inbox, {parsed->positionals[0]}, true).front();
  // Also covers a device that was found but could not be connected.
  if (d.error) {
    printDeviceError(d);
    exitNow(kExitFailed);
  }
  fmt::print(stderr, "{}: collecting the log bundle…\n", d.key);
  auto saved = app->DownloadDeviceLogs(d.key);
  if (!saved) {
    fmt::print(stderr, "{}: {}\n", d.key, saved.error().message());
    exitNow(kExitFailed);
  }
  fmt::print("{}\n", *saved);
  exitNow(kExitSucceeded);
}

}  // namespace fixdesk::cli
