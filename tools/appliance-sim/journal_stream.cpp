#include "journal_stream.h"

#include <cstdlib>
#include <memory>

namespace fixdesk::sim {
namespace {

using namespace std::chrono_literals;

// How long a follower waits for a line before it checks that the client is still there.
constexpr auto kFollowWait = 250ms;

struct Follower {
  std::uint64_t position = 0;
  bool started = false;
};

// One write for the lines at hand: a write costs a poll and a send, which at a high journal_rate
// would cost more than making the lines.
bool writeAll(httplib::DataSink& sink, const std::vector<std::string>& lines) {
  std::string block;
  for (const auto& line : lines) block += line;
  return block.empty() || sink.write(block.data(), block.size());
}

}  // namespace

void addJournalStream(httplib::Server& server, Journal& journal, Appliance& appliance) {
  server.Get("/journal", [&journal, &appliance](const httplib::Request& req, httplib::Response& res) {
    const long lines = req.has_param("lines") ? std::strtol(req.get_param_value("lines").c_str(), nullptr, 10) : -1;
    const bool follow = req.get_param_value("follow") == "1";
    auto state = std::make_shared<Follower>();
    res.set_chunked_content_provider(
        "text/plain; charset=utf-8", [&journal, &appliance, lines, follow, state](size_t, httplib::DataSink& sink) {
          journal.setRate(appliance.read([](const ApplianceState& s) { return s.journalRate; }));
          if (!state->started) {
            state->started = true;
            if (!writeAll(sink, journal.tail(lines, state->position))) return false;
            if (!follow) sink.done();
            return true;
          }
          if (journal.stopped() || !sink.is_writable()) return false;
          return writeAll(sink, journal.follow(state->position, kFollowWait));
        });
  });
}

}  // namespace fixdesk::sim
