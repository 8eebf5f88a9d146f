/*
 * Turns operation states, held as JSON, into text for people and into exit statuses. The progress
 * lines come from comparing two states, so nothing is remembered here: the caller keeps the
 * previous state and passes it in. All fields are read through small helpers that accept null,
 * absent or wrongly typed values, which lets a first event be compared with null.
 */
#include "cli/progress.h"

#include <fmt/format.h>

#include "cli/arguments.h"
#include "cli/text_table.h"

namespace fixdesk::cli {
namespace {

// Anything but a string reads as empty, so callers cannot tell an absent field from an empty one.
std::string text(const base::Json& j, const char* key) {
  if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return "";
  return j[key].get<std::string>();
}

bool flag(const base::Json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_boolean() && j[key].get<bool>();
}

base::Json steps(const base::Json& state) {
  if (!state.is_object() || !state.contains("recovery")) return base::Json::array();
  const auto& recovery = state["recovery"];
  if (!recovery.is_object() || !recovery.contains("steps") || !recovery["steps"].is_array()) {
    return base::Json::array();
  }
  return recovery["steps"];
}

// An unknown phase gives an empty line, which the caller leaves out.
std::string phaseLine(const base::Json& s) {
  const auto phase = text(s, "phase");
  const bool recover = text(s, "kind") == "recover";
  if (phase == "starting") {
    return fmt::format("{} accepted (branch \"{}\"{})", text(s, "kind"), text(s, "branch"),
                       flag(s, "factoryReset") ? ", factory reset" : "");
  }
  if (phase == "running") return "recovery running";
  if (phase == "rebooting") {
    return recover ? "restarting after the factory reset, waiting for the device to come back"
                   : "reboot sent, waiting for the device to go away and come back";
  }
  return "";
}

}  // namespace

std::vector<std::string> progressLines(const base::Json& before, const base::Json& after) {
  const auto key = text(after, "key");
  std::vector<std::string> lines;
  auto say = [&](const std::string& line) { lines.push_back(fmt::format("{}: {}", key, line)); };

  const auto phase = text(after, "phase");
  // The finished phase is left to the end of the function, so the outcome follows the last steps
  // and the new address.
  if (phase != text(before, "phase") && phase != "finished") {
    if (auto line = phaseLine(after); !line.empty()) say(line);
  }
  const auto was = steps(before), now = steps(after);
  for (std::size_t i = 0; i < now.size(); ++i) {
    // A step the previous state did not have is compared with an empty object, so it is reported
    // if it has already completed or failed.
    const base::Json old = i < was.size() ? was[i] : base::Json::object();
    const auto name = text(now[i], "name");
    // A new error wins over completion, and the same error is not repeated. Steps count from 1 in
    // the text: i = 2 of three prints "step 3/3".
    if (auto err = text(now[i], "error"); !err.empty() && err != text(old, "error")) {
      say(fmt::format("step {}/{} failed: {}: {}", i + 1, now.size(), name, err));
    } else if (flag(now[i], "completed") && !flag(old, "completed")) {
      say(fmt::format("step {}/{} done: {}", i + 1, now.size(), name));
    }
  }
  if (flag(after, "addressMoved") && !flag(before, "addressMoved")) {
    say(fmt::format("back at {} (was {})", text(after, "address"), text(before, "address")));
  }
  if (phase == "finished") {
    const auto reason = text(after, "reason");
    say(reason.empty() ? text(after, "outcome") : fmt::format("{}: {}", text(after, "outcome"), reason));
  }
  return lines;
}

std::string summaryTable(const std::vector<base::Json>& finals) {
  std::vector<std::vector<std::string>> rows{{"DEVICE", "OPERATION", "OUTCOME", "ADDRESS", "REASON"}};
  for (const auto& s : finals) {
    rows.push_back({text(s, "key"), text(s, "kind"), text(s, "outcome"), text(s, "address"), text(s, "reason")});
  }
  return alignedColumns(rows);
}

int exitCodeOf(const std::string& outcome) {
  if (outcome == "succeeded") return kExitSucceeded;
  if (outcome == "unverified") return kExitUnverified;
  if (outcome == "cancelled") return kExitCancelled;
  // An empty or unknown outcome counts as failed.
  return kExitFailed;
}

int combinedExitCode(const std::vector<base::Json>& finals) {
  int code = kExitSucceeded;
  // Goes from the mildest to the worst, and a later match overwrites an earlier one. Cancelled,
  // failed and unverified together set code to unverified, then cancelled, then failed. An empty
  // list stays succeeded.
  for (const int worse : {kExitUnverified, kExitCancelled, kExitFailed}) {
    for (const auto& s : finals) {
      if (exitCodeOf(text(s, "outcome")) == worse) code = worse;
    }
  }
  return code;
}

}  // namespace fixdesk::cli
