/*
 * Runs a network scan and prints the appliances it finds. Each device received from the scanner's
 * stream goes through ScanSightings, which returns a merged record only when something changed;
 * that record is written at once as a JSON line or, with --table, merely counted by ScanProgress
 * until the stream ends. The table and the --explain details follow the loop, since both need the
 * finished scan.
 */
#include <unistd.h>

#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "base/context.h"
#include "base/json.h"
#include "cli/commands.h"
#include "cli/scan_report_print.h"
#include "cli/scan_sightings.h"
#include "netscan/scanner.h"

namespace fixdesk::cli {
namespace {

constexpr const char* kScanHelp =
    R"(usage: fixdesk scan [--table] [--explain]

Finds the Velorin appliances in the local networks, as the device list does: a 4-second
multicast DNS browse for "_mqtt._tcp" and a sweep of every host address of the PC's own IPv4
networks (a network larger than 1,024 addresses is swept only in the /22 around the PC's
address), each candidate confirmed through the appliance's device API on port 12200.

Each appliance found is printed at once as one line of JSON:
  {"serial":…,"model":…,"addresses":[…],"macs":[…],"version":"","branch":…,"versionError":"",
   "softwareVersion":…,"softwareVersionDisplay":…,"condition":"online_idle"|"busy","connected":false}
An appliance seen by both sources, or at several addresses, is printed once, and again only when a
sighting adds to what is known of it (the line then holds all of it, e.g. every address).
The command ends with status 0 when the scan is over. Diagnostics go to standard error.

--table    prints, when the scan is over, one row per appliance for people (device, model,
           addresses, software, condition, hardware addresses) instead of the JSON lines; while
           the scan runs, a progress line on standard error counts the appliances found.

--explain  after the appliances, prints the scan's details in plain words: per network what was
           swept, how its addresses answered, whether multicast DNS could be used, and the likely
           causes of a missing appliance.
)";

// The count of appliances found so far on standard error: rewritten in place on a terminal, a line
// per change elsewhere (a log keeps every step).
class ScanProgress {
 public:
  // The first line, with a count of 0, appears before any appliance is found.
  ScanProgress() : terminal_(::isatty(STDERR_FILENO) == 1) { show(); }
  ~ScanProgress() {
    // Clears the progress line on a terminal, so that what is printed next starts on an empty one.
    if (terminal_) fmt::print(stderr, "\r\x1b[K");
  }
  ScanProgress(const ScanProgress&) = delete;
  ScanProgress& operator=(const ScanProgress&) = delete;

  void found(std::size_t count) {
    // News about a known appliance, such as a second address, leaves the count as it was and must
    // not add a repeated line to a log.
    if (count == count_) return;
    count_ = count;
    show();
  }

 private:
  void show() const {
    const auto line = fmt::format("Scanning: {} appliance{} found", count_, count_ == 1 ? "" : "s");
    fmt::print(stderr, fmt::runtime(terminal_ ? "\r\x1b[K{}" : "{}\n"), line);
    std::fflush(stderr);
  }

  bool terminal_;
  std::size_t count_ = 0;
};

}  // namespace

int runScan(const Args& args) {
  bool explain = false;
  bool table = false;
  // Arguments are taken in order and the first decisive one wins: "--help --foo" prints the help
  // and returns 0, "--foo --help" returns 2.
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kScanHelp, stdout);
      return 0;
    }
    if (a == "--explain") {
      explain = true;
      continue;
    }
    if (a == "--table") {
      table = true;
      continue;
    }
    fmt::print(stderr, "fixdesk scan: unknown argument {}\n", a);
    return 2;
  }
  auto scanner = netscan::NewScanner();
  // Stays null without --explain, which later also decides whether the details are printed.
  auto recorder = explain ? std::make_shared<netscan::ScanRecorder>() : nullptr;
  auto stream = scanner->Scan(base::Context::background(), recorder);
  ScanSightings sightings;
  {
    // The inner scope destroys the progress display before the table is printed; otherwise its
    // destructor would clear a terminal line after the output.
    std::optional<ScanProgress> progress;
    if (table) progress.emplace();
    while (auto d = stream->recv()) {
      auto news = sightings.add(*d);
      if (!news) continue;
      if (progress) {
        progress->found(sightings.count());
        continue;
      }
      // Out at once, so a reader sees each appliance as it is found.
      std::fputs((base::jsonText(base::Json(*news)) + "\n").c_str(), stdout);
      std::fflush(stdout);
    }
  }
  if (table) std::fputs(scanTable(sightings.all()).c_str(), stdout);
  if (recorder) std::fputs(formatScanReport(recorder->snapshot()).c_str(), stdout);
  return 0;
}

}  // namespace fixdesk::cli
