#include <gtest/gtest.h>

#include "app/fakes_test_util.h"
#include "base/text.h"
#include "ssh/client.h"
#include "ssh/testing/sshd.h"

namespace fixdesk::app {
namespace {

using testing::RecordingEmit;

// The App's terminal over a real SSH connection to a private sshd: keystrokes go in as base64, the
// output comes back as base64 events, and the shell's end as the exit event.
TEST(TerminalLive, KeystrokesInOutputOutExitLast) {
  auto sshd = ssh::testing::Sshd::start();
  ASSERT_TRUE(sshd) << sshd.error().message();
  RecordingEmit events;
  auto a = NewApp([] { return base::Result<platform::Settings>(platform::Settings{}); });
  std::mutex mu;
  std::string output;  // guarded by mu: the terminal's bytes, decoded from the events
  a->emit = [&, record = events.func()](const std::string& name, const std::vector<base::Json>& payload) {
    if (name.starts_with("term:data:")) {
      auto bytes = base::base64Decode(payload.at(0).get<std::string>());
      EXPECT_TRUE(bytes) << payload.at(0);
      std::lock_guard lock(mu);
      output += bytes.value_or("");
    }
    record(name, payload);
  };
  a->readVersion = [](const std::string&) -> base::Result<double> { return 3.0; };
  a->dial = [&sshd](const std::string& address) -> base::Result<std::shared_ptr<ssh::Connector>> {
    auto c = ssh::VfSshClient::New(address, (*sshd)->account(), (*sshd)->clientOptions());
    if (!c) return base::fail(c.error());
    return std::shared_ptr<ssh::Connector>(std::move(*c));
  };
  a->registry->Upsert(device::Device{.Serial = "SN1", .Addresses = {(*sshd)->address()}});
  ASSERT_TRUE(a->Connect("SN1"));

  auto id = a->OpenTerminal("SN1");
  ASSERT_TRUE(id) << id.error().message();
  ASSERT_TRUE(a->WriteTerminal(*id, base::base64Encode("echo caf\xc3\xa9-$((6*7))\r")));
  ASSERT_TRUE(a->WriteTerminal(*id, base::base64Encode("exit\r")));
  ASSERT_TRUE(events.waitCount("term:exit:" + *id, 1));

  bool exitSeen = false;
  for (const auto& name : events.names()) {
    if (name == "term:exit:" + *id) exitSeen = true;
    if (name == "term:data:" + *id) {
      EXPECT_FALSE(exitSeen) << "data after the exit event";
    }
  }
  std::lock_guard lock(mu);
  EXPECT_NE(output.find("caf\xc3\xa9-42"), std::string::npos) << output;
}

}  // namespace
}  // namespace fixdesk::app
