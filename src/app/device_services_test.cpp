/*
 * Checks that an App's network and remote-support operations reach a device as commands on its
 * registered connection, and that replies and failures come back as values or messages. The
 * fixture registers SN1 with a fake connection and SN2 without one. Tests set the fake's canned
 * reply, call the App, then look at the result and at the command and input texts the fake
 * recorded. Remote-support status and history are the exception: they go by device address through
 * two functions that a test can replace.
 */
#include <gtest/gtest.h>

#include "app/fakes_test_util.h"
#include "curlssh/curl.h"

namespace fixdesk::app {
namespace {

using base::Json;
using testing::FakeConn;
using testing::RecordingEmit;

// An output with no error. The replies that imitate curl put the HTTP status on a last line after
// the body: "{}\n200" is the body {} with status 200.
ssh::CommandOutput said(std::string output) {
  return {std::move(output), std::nullopt};
}

// The App with its real device-service clients, over a fake connection that answers like curl.
struct DeviceServices : ::testing::Test {
  DeviceServices() {
    a = NewApp([] { return base::Result<platform::Settings>(platform::Settings{}); });
    a->emit = events.func();
    a->registry->Upsert(device::Device{.Serial = "SN1", .Addresses = {"10.0.0.5", "10.0.0.6"}});
    // Known to the registry, but with neither an address nor a connection, so the tests can reach
    // both "device is not connected" and "device has no address".
    a->registry->Upsert(device::Device{.Serial = "SN2"});
    // The App and the test share this one object, so a reply set later in a test is what the next
    // command gets.
    a->connections["SN1"] = conn;
  }
  std::shared_ptr<FakeConn> conn = std::make_shared<FakeConn>("10.0.0.5");
  RecordingEmit events;
  // Destroyed first, because its emit function holds a pointer to events.
  std::unique_ptr<App> a;  // last
};

TEST_F(DeviceServices, NetworkOperationsGoThroughTheConnection) {
  // A raw string takes \n literally, so the line break before the status comes from an ordinary
  // literal joined to it.
  conn->reply = said(R"({"interfaces":[{"code":"eth0","type":"eth","dhcp":true}]})"
                     "\n200");
  auto list = a->NetworkConfig("SN1");
  ASSERT_TRUE(list) << list.error().message();
  EXPECT_EQ(Json(*list)[0]["code"], "eth0");

  conn->reply = said(R"({"networks":[{"ssid":"home","frequency":"2412","signalLevel":"-50"}]})"
                     "\n200");
  auto scan = a->WifiScan("SN1", "wlan0");
  ASSERT_TRUE(scan) << scan.error().message();
  EXPECT_EQ(Json(*scan)[0]["frequency"], "2412");

  conn->reply = said(R"({"state":"COMPLETED","ssid":"home","bssid":"b"})"
                     "\n200");
  auto status = a->WifiStatus("SN1", "wlan0");
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(status->State, "COMPLETED");

  conn->reply = said(R"({"status":"connected","error":""})"
                     "\n200");
  netconfig::WifiConnectRequest req;
  req.Device.Code = "wlan0";
  req.Point.SSID = "home";
  // The space and the single quotes mean something to a shell, so the exact match below also shows
  // that the password arrives unaltered.
  req.Point.Password = "hunter2 'x'";
  auto joined = a->WifiConnect("SN1", req);
  ASSERT_TRUE(joined) << joined.error().message();
  EXPECT_EQ(joined->Status, "connected");
  // The password goes on the command's input, never into the command.
  EXPECT_EQ(conn->commands.back().find("hunter2"), std::string::npos);
  EXPECT_EQ(Json::parse(conn->inputs.back())["point"]["password"], "hunter2 'x'");

  conn->reply = said("{}\n200");
  EXPECT_TRUE(a->WifiDisconnect("SN1", "wlan0"));
  // No JSON and no status line here: for SetEthernet an empty output without an error counts as
  // success.
  conn->reply = said("");
  EXPECT_TRUE(a->SetEthernet("SN1", netconfig::EthernetConfig{"eth0", "eth", true, "", "", "", std::nullopt, true}));
  EXPECT_TRUE(conn->commands.back().starts_with("nohup sh -c 'sleep 2; echo "));
}

TEST_F(DeviceServices, NetworkErrors) {
  // The body's message becomes the whole error text; the 409 does not appear in it.
  conn->reply = said("{\"message\":\"Interface is busy.\"}\n409");
  EXPECT_EQ(a->NetworkConfig("SN1").error().message(), "Interface is busy.");
  EXPECT_EQ(a->WifiStatus("SN1", "wlan0").error().message(), "Interface is busy.");
  // Now the command itself fails and there is no status to read. A scan and an Ethernet change
  // wrap the same cause in different prefixes.
  conn->reply = {"", base::Error("Process exited with status 7")};
  EXPECT_EQ(a->WifiScan("SN1", "wlan0").error().message(), "device request failed: Process exited with status 7");
  EXPECT_EQ(a->SetEthernet("SN1", {}).error().message(),
            "failed to submit network change: Process exited with status 7");
  // One device is registered without a connection, the other is not registered at all; these
  // operations report both the same way.
  for (auto* key : {"SN2", "nope"}) {
    EXPECT_EQ(a->NetworkConfig(key).error().message(), "device is not connected");
    EXPECT_EQ(a->WifiConnect(key, {}).error().message(), "device is not connected");
    EXPECT_EQ(a->WifiDisconnect(key, "wlan0").error().message(), "device is not connected");
  }
}

TEST_F(DeviceServices, RemoteSupportWritesNeedTheConnectionAndKeepCredentialsOffTheCommandLine) {
  conn->reply = said(R"({"session_id":"s9","consent_expires_at":"t","send_status":"sent"})"
                     "\n200");
  auto result = a->RequestRemoteSupport("SN1", "Velorin Fixdesk", "jam", 30, "", "pa$$ 'w'");
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(Json(*result), (Json{{"session_id", "s9"}, {"consent_expires_at", "t"}, {"send_status", "sent"}}));
  // Compared as text rather than as parsed JSON, so the sorted key order and the unquoted 30 are
  // checked as well.
  EXPECT_EQ(conn->inputs.back(),
            R"({"duration_minutes":30,"password":"pa$$ 'w'","reason":"jam","username":"Velorin Fixdesk"})");
  // With no body to take a message from, the error is made of the status number and its standard
  // phrase.
  conn->reply = said("\n503");
  EXPECT_EQ(a->RevokeRemoteSupport("SN1", "anna", "pa$$ 'w'").error().message(),
            "device returned 503: Service Unavailable");
  EXPECT_EQ(Json::parse(conn->inputs.back()), (Json{{"password", "pa$$ 'w'"}, {"username", "anna"}}));
  // The text is taken from the "error" key here, where the network replies above carried it under
  // "message".
  conn->reply = said("{\"error\":\"No such session.\"}\n404");
  EXPECT_EQ(a->DeleteRemoteSupportSession("SN1", "s1", "anna", "pa$$ 'w'").error().message(), "No such session.");
  EXPECT_EQ(Json::parse(conn->inputs.back()),
            (Json{{"password", "pa$$ 'w'"}, {"session_id", "s1"}, {"username", "anna"}}));
  // The fake records a command before it answers, so the calls that ended in 503 and 404 are
  // covered too.
  for (const auto& command : conn->commands) EXPECT_EQ(command.find("pa$$"), std::string::npos) << command;

  EXPECT_EQ(a->RequestRemoteSupport("SN2", "x", "r", 5, "u", "p").error().message(), "device is not connected");
  EXPECT_EQ(a->RevokeRemoteSupport("SN2", "u", "p").error().message(), "device is not connected");
  EXPECT_EQ(a->DeleteRemoteSupportSession("SN2", "s", "u", "p").error().message(), "device is not connected");
}

TEST_F(DeviceServices, RemoteSupportReadsUseTheFirstAddressWithoutAConnection) {
  std::vector<std::string> asked;
  // Stands in for the read over the network and notes the address, so the order of calls can be
  // compared below.
  a->rsStatus = [&](const std::string& address) -> base::Result<remotesupport::Status> {
    asked.push_back("status " + address);
    return remotesupport::Status{"idle", false, "", "", 0, 0};
  };
  a->rsHistory = [&](const std::string& address,
                     std::int64_t count) -> base::Result<std::vector<remotesupport::HistoryRecord>> {
    asked.push_back("history " + address + " " + std::to_string(count));
    return base::fail("remote support is not enabled on this device");
  };
  // From here a read that needed a connection would fail. SN1 has two addresses, and the recorded
  // calls show that the first one is used.
  a->connections.clear();
  ASSERT_TRUE(a->RemoteSupportStatus("SN1"));
  EXPECT_EQ(a->RemoteSupportHistory("SN1", 0).error().message(), "remote support is not enabled on this device");
  EXPECT_EQ(asked, (std::vector<std::string>{"status 10.0.0.5", "history 10.0.0.5 0"}));
  EXPECT_EQ(a->RemoteSupportStatus("nope").error().message(), "unknown device");
  EXPECT_EQ(a->RemoteSupportHistory("SN2", 5).error().message(), "device has no address");
}

}  // namespace
}  // namespace fixdesk::app
