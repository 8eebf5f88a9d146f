/*
 * Opens shells and journal streams on connected devices and passes their output to the page as
 * events named after the session id. wireSessionOps installs the two openers, which OpenTerminal
 * and StartLogs call before handing the session and its callbacks to the session table. Later
 * writes, resizes and closes find the session there by id. Terminal output travels as base64 and
 * journal output as text.
 */
#include <limits>
#include <memory>

#include "app/app.h"
#include "app/wiring.h"
#include "base/text.h"

namespace fixdesk::app {
namespace {

constexpr const char* kJournalCommand = "journalctl -f -n 200";
constexpr const char* kTerminalPrefix = "term";
constexpr const char* kLogsPrefix = "logs";

// Journal chunks go to the page as text; a character that a chunk cuts in two waits for the rest
// rather than reaching the page as two broken ones.
class textStream {
 public:
  std::string take(const std::string& chunk) {
    std::string text = std::exchange(pending_, {}) + chunk;
    // With "line " followed by the bytes e2 98, the incomplete tail is two bytes: "line " is
    // returned and the two bytes wait. A next chunk starting with 95 completes the character.
    pending_ = text.substr(text.size() - base::utf8IncompleteTail(text));
    text.resize(text.size() - pending_.size());
    return text;
  }
  std::string rest() { return std::exchange(pending_, {}); }

 private:
  std::string pending_;  // only the session's reader touches it
};

}  // namespace

void wireSessionOps(App& a) {
  a.openShell = [app = &a](const std::string& key) -> base::Result<std::shared_ptr<ssh::LiveSession>> {
    auto live = app->liveConnFor(key);
    if (!live) return base::fail(live.error());
    return (*live)->OpenShell();
  };
  a.openLogs = [app = &a](const std::string& key) -> base::Result<std::shared_ptr<ssh::LiveSession>> {
    auto live = app->liveConnFor(key);
    if (!live) return base::fail(live.error());
    return (*live)->StreamCommandSudo(kJournalCommand);
  };
}

base::Result<std::string> App::OpenTerminal(const std::string& key) {
  // Taken before the session is opened, so that Open can tell whether a shutdown closed the
  // sessions in the meantime. Taken afterwards, it would already include that shutdown and the new
  // session would outlive it.
  const auto begun = sessions->Closings();
  auto session = openShell(key);
  if (!session) return base::fail(session.error());
  return sessions->Open(
      kTerminalPrefix, *session,
      [this](const std::string& id, const std::string& chunk) {
        // A chunk may end inside a character, and base64 carries such bytes unchanged where a JSON
        // string needs valid UTF-8.
        emit("term:data:" + id, {base::Json(base::base64Encode(chunk))});
      },
      [this](const std::string& id) { emit("term:exit:" + id, {}); }, begun);
}

base::Result<std::string> App::StartLogs(const std::string& key) {
  const auto begun = sessions->Closings();
  auto session = openLogs(key);
  if (!session) return base::fail(session.error());
  // Shared by both callbacks, so the exit callback can flush what the data callback held back.
  auto text = std::make_shared<textStream>();
  return sessions->Open(
      kLogsPrefix, *session,
      [this, text](const std::string& id, const std::string& chunk) {
        // A chunk holding just part of a character yields no text, and then no event is sent.
        if (auto t = text->take(chunk); !t.empty()) emit("logs:data:" + id, {base::Json(t)});
      },
      [this, text](const std::string& id) {
        if (auto t = text->rest(); !t.empty()) emit("logs:data:" + id, {base::Json(t)});
        emit("logs:exit:" + id, {});
      },
      begun);
}

// The order is fixed when the call comes in, before decoding, so a later call never overtakes.
base::Result<void> App::WriteTerminal(const std::string& id, const std::string& data) {
  return terminalWrites_.run(id, [&]() -> base::Result<void> {
    auto bytes = base::base64DecodeChecked(data);
    // Bad base64 returns here, before the session receives any of the bytes.
    if (!bytes) return base::fail(bytes.error());
    return sessions->Write(id, *bytes);
  });
}

base::Result<void> App::ResizeTerminal(const std::string& id, std::int64_t columns, std::int64_t rows) {
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  // Checked while still 64 bits wide, since the casts below could turn a huge value into a
  // plausible small one.
  if (columns < 0 || rows < 0 || columns > kMax || rows > kMax) return base::fail("terminal size out of range");
  return sessions->Resize(id, static_cast<int>(columns), static_cast<int>(rows));
}

void App::CloseTerminal(const std::string& id) {
  sessions->Close(id);
}

void App::StopLogs(const std::string& id) {
  sessions->Close(id);
}

}  // namespace fixdesk::app
