/*
 * Keeps live sessions in a map under generated identifiers and moves the output of each to its
 * callbacks. Open registers a session and then starts its reader; Write, Resize and Close look it
 * up through find; the reader removes it once its output has ended. One mutex guards the map and
 * both counters, and it is not held during callbacks or calls on a session, so a slow session does
 * not block the others and a callback may use the manager.
 */
#include "session/manager.h"

namespace fixdesk::session {

const base::Error ErrUnknownSession("unknown session");

// The readers are joined as the members go; they end once the closed sessions' output has.
Manager::~Manager() {
  CloseAll();
}

std::string Manager::Open(const std::string& prefix, std::shared_ptr<ssh::LiveSession> session, DataCallback onData,
                          ExitCallback onExit, std::optional<std::uint64_t> begunAt) {
  std::string id;
  bool overtaken = false;
  {
    std::lock_guard lock(mu_);
    id = prefix + "-" + std::to_string(++seq_);
    sess_[id] = session;
    // Compared under the lock that registers the session, so a CloseAll either finds it in the map
    // or has already changed the count. With begunAt 2 and closings_ now 3, the session missed
    // that CloseAll and is closed below.
    overtaken = begunAt && *begunAt != closings_;
  }
  readers_.spawn([this, id, session, onData = std::move(onData), onExit = std::move(onExit)] {
    while (auto chunk = session->Output().recv()) {
      if (onData) onData(id, *chunk);
    }
    {
      // Removed before onExit runs, so whoever learns of the exit finds the identifier unknown.
      std::lock_guard lock(mu_);
      sess_.erase(id);
    }
    if (onExit) onExit(id);
  });
  if (overtaken) (void)session->Close();
  return id;
}

std::uint64_t Manager::Closings() {
  std::lock_guard lock(mu_);
  return closings_;
}

// The returned pointer shares ownership, so the session stays alive for the caller even if the
// reader removes it meanwhile.
std::shared_ptr<ssh::LiveSession> Manager::find(const std::string& id) {
  std::lock_guard lock(mu_);
  const auto it = sess_.find(id);
  return it == sess_.end() ? nullptr : it->second;
}

base::Result<void> Manager::Write(const std::string& id, const std::string& bytes) {
  auto s = find(id);
  if (!s) return base::fail(ErrUnknownSession);
  return s->Write(bytes);
}

base::Result<void> Manager::Resize(const std::string& id, int columns, int rows) {
  auto s = find(id);
  if (!s) return base::fail(ErrUnknownSession);
  return s->Resize(columns, rows);
}

void Manager::Close(const std::string& id) {
  // The entry stays in the map until the reader has drained the remaining output.
  if (auto s = find(id)) (void)s->Close();
}

void Manager::CloseAll() {
  std::vector<std::shared_ptr<ssh::LiveSession>> all;
  {
    std::lock_guard lock(mu_);
    ++closings_;
    for (const auto& [id, s] : sess_) all.push_back(s);
  }
  // Closed from a copy, outside the lock, since the readers need mu_ to remove their entries.
  for (const auto& s : all) (void)s->Close();
}

}  // namespace fixdesk::session
