/*
 * Runs one operation on several devices and turns the app's events into printed progress and an
 * exit status. Each start runs on its own thread and reports back through the inbox, so this
 * function's thread alone reads and changes the maps and needs no lock. Progress and the table go
 * to standard error; standard output carries only the final JSON lines.
 */
#include "cli/follow.h"

#include <cstdio>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "cli/arguments.h"
#include "cli/progress.h"

namespace fixdesk::cli {
namespace {

constexpr const char* kStartedEvent = "cli:started";

// The state printed for a device that never got an operation.
base::Json notStarted(const std::string& key, const std::string& kind, const std::string& reason) {
  app::OperationState s;
  s.Key = key;
  s.Kind = kind;
  s.Phase = app::kPhaseFinished;
  s.Outcome = "failed";
  s.Reason = reason;
  return s;
}

void printLines(const std::vector<std::string>& lines) {
  for (const auto& line : lines) fmt::print(stderr, "{}\n", line);
  std::fflush(stderr);
}

}  // namespace

int followOperations(app::App& app, EventInbox& inbox, const std::vector<Located>& devices, const std::string& kind,
                     const StartOperation& start) {
  std::map<std::string, base::Json> last;  // by key: the latest state of each operation followed
  // Holds the same keys as last; open counts the entries still false, and the loop ends when it
  // reaches 0.
  std::map<std::string, bool> done;
  std::vector<std::jthread> starts;
  for (const auto& d : devices) {
    if (d.key.empty()) printLines(progressLines(base::Json(), notStarted(d.name, kind, d.error->message())));
    // A device named twice gets one start: for the names A, A the second pass finds A in last and
    // goes on.
    if (d.key.empty() || last.contains(d.key)) continue;
    last[d.key] = base::Json();
    done[d.key] = false;
    // Each start blocks until its device accepted the request; the answer comes back as an event.
    starts.emplace_back([&app, &inbox, &start, key = d.key] {
      auto r = start(key);
      inbox.post({kStartedEvent, {{"key", key}, {"error", r ? "" : r.error().message()}}});
    });
  }
  std::size_t open = done.size();
  int interrupts = 0;
  while (open > 0) {
    auto e = inbox.next();
    if (e.name == kInterruptEvent) {
      if (++interrupts > 1) {
        fmt::print(stderr, "stopped without waiting for the operations to end\n");
        // Returning instead would join the threads in starts, and so wait for requests that still
        // block.
        exitNow(kExitCancelled);
      }
      fmt::print(stderr, "cancelling (Ctrl+C again to stop at once)…\n");
      for (const auto& [key, finished] : done) {
        if (!finished) app.CancelOperation(key);
      }
      continue;
    }
    const std::string key = e.payload.is_object() ? e.payload.value("key", "") : "";
    // Events for other devices, and late ones for a finished operation, stop here, so open goes
    // down once per key.
    if (!done.contains(key) || done[key]) continue;
    if (e.name == kStartedEvent) {
      // A refused start: with an operation the app also said "op:done"; without one, nothing came.
      const auto error = e.payload.value("error", "");
      if (!error.empty() && app.OperationState(key).Phase.empty()) {
        last[key] = notStarted(key, kind, error);
        printLines(progressLines(base::Json(), last[key]));
        done[key] = true;
        --open;
      }
      continue;
    }
    if (e.name != "op:progress" && e.name != "op:done") continue;
    // The lines come from comparing the stored state with the new one, so this must run before
    // last is overwritten.
    printLines(progressLines(last[key], e.payload));
    last[key] = e.payload;
    if (e.name == "op:done") {
      done[key] = true;
      --open;
    }
  }

  std::vector<base::Json> finals;
  for (const auto& d : devices) {
    // Goes by the names, not the keys: A, A gives two equal lines and a table of two rows.
    finals.push_back(d.key.empty() ? notStarted(d.name, kind, d.error->message()) : last[d.key]);
  }
  for (const auto& s : finals) fmt::print("{}\n", base::jsonText(s));
  std::fflush(stdout);
  if (finals.size() > 1) fmt::print(stderr, "\n{}", summaryTable(finals));
  return combinedExitCode(finals);
}

}  // namespace fixdesk::cli
