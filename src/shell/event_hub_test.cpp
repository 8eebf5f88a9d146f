#include "shell/event_hub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fixdesk::shell {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> drain(EventHub::Stream& s) {
  std::vector<std::string> seen;
  while (auto e = s.next(0ms)) seen.push_back(e->name + " " + e->data);
  return seen;
}

TEST(EventHub, HoldsEventsUntilTheFirstStreamOpens) {
  EventHub hub;
  hub.publish("scan:started", {});
  hub.publish("scan:done", {3});
  auto first = hub.open();
  hub.publish("op:done", {base::Json{{"key", "VF-1"}}});
  auto second = hub.open();
  hub.publish("scan:started", {});
  EXPECT_EQ(drain(*first), (std::vector<std::string>{"scan:started []", "scan:done [3]", R"(op:done [{"key":"VF-1"}])",
                                                     "scan:started []"}));
  EXPECT_EQ(drain(*second), (std::vector<std::string>{"scan:started []"}));
}

TEST(EventHub, ShutdownWakesAWaitingReader) {
  EventHub hub;
  auto stream = hub.open();
  std::jthread reader([&] { EXPECT_FALSE(stream->next(60s)); });
  hub.shutdown();
  reader.join();
  EXPECT_TRUE(stream->closed());
  EXPECT_TRUE(hub.open()->closed());
}

TEST(EventHub, KeepsTextThatIsNotUtf8) {
  EventHub hub;
  auto stream = hub.open();
  hub.publish("logs:data:logs-1", {std::string("a\xff")});
  auto e = stream->next(0ms);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->data, "[\"a\xEF\xBF\xBD\"]");
}

}  // namespace
}  // namespace fixdesk::shell
