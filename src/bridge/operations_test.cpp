/*
 * Tests the finished operation table against an app object built with fixed settings and no
 * connected device. Calls go in and come out as JSON, so a successful one covers argument reading,
 * the app method and the conversion of its answer. An error text from the app, in turn, shows that
 * the arguments got through the bridge. The app is made before the table, which refers to it.
 */
#include "bridge/operations.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/password.h"

namespace fixdesk::bridge {
namespace {

using base::Json;

TEST(Operations, PageOperationsThroughTheTable) {
  auto digest = app::bcryptDigest("pw").value();
  // The settings carry the digest and not the password, so CheckPassword has to verify against a
  // hash.
  auto a = app::NewApp([digest] { return base::Result<platform::Settings>(platform::Settings{"u", digest}); });
  // Put straight into the registry, so there is a device to list without a scan.
  a->registry->Upsert(device::Device{.Serial = "SN1"});
  auto table = operationsOf(*a);
  EXPECT_EQ(table.call("CheckPassword", Json::array({"pw"})).value(), true);
  // The trailing space counts, as passwords are not trimmed. A wrong password is the answer false,
  // not an error.
  EXPECT_EQ(table.call("CheckPassword", Json::array({"pw "})).value(), false);
  auto list = table.call("ListDevices", Json::array()).value();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["serial"], "SN1");
  // A device without addresses gives an empty array rather than null.
  EXPECT_EQ(list[0]["addresses"], Json::array());
  auto report = table.call("ScanReport", Json::array()).value();
  EXPECT_EQ(report["state"], "idle");
  EXPECT_EQ(report["summary"], Json::array({"No scan has run yet."}));
}

TEST(Operations, EveryPageOperationIsBound) {
  auto a = app::NewApp([] { return base::Result<platform::Settings>(platform::Settings{}); });
  // The names are copies, so they remain valid after the temporary table is gone.
  const auto names = operationsOf(*a).names();
  for (const char* name : {"StartScan",
                           "CancelScan",
                           "ScanReport",
                           "ListDevices",
                           "AutoConnect",
                           "ConnectManual",
                           "Connect",
                           "RefreshVersions",
                           "RefreshVersion",
                           "RefreshDeviceInfo",
                           "StartRecover",
                           "StartReboot",
                           "CancelOperation",
                           "StopWaiting",
                           "OperationState",
                           "DeviceStatus",
                           "CheckPassword",
                           "ReadSettings",
                           "SaveAccountSettings",
                           "SetAdminPassword",
                           "ChangeServicePassword",
                           "DownloadDeviceLogs",
                           "ChooseLogsFolder",
                           "DownloadDeviceLogsToFolder",
                           "SaveLog",
                           "OpenTerminal",
                           "WriteTerminal",
                           "ResizeTerminal",
                           "CloseTerminal",
                           "StartLogs",
                           "StopLogs",
                           "NetworkConfig",
                           "SetEthernet",
                           "WifiScan",
                           "WifiStatus",
                           "WifiConnect",
                           "WifiDisconnect",
                           "RequestRemoteSupport",
                           "RevokeRemoteSupport",
                           "DeleteRemoteSupportSession",
                           "RemoteSupportStatus",
                           "RemoteSupportHistory"}) {
    // Compares by content, since the bound names are std::string. The check runs one way: a listed
    // name must be bound, but further bindings do not fail it.
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

TEST(Operations, DeviceServiceCallsCheckTheirArguments) {
  auto a = app::NewApp([] { return base::Result<platform::Settings>(platform::Settings{}); });
  auto table = operationsOf(*a);
  // The misfit sits inside a nested object, device.dhcp, and still comes back as a bad call
  // because it shows up while the record is read.
  auto bad = table.call("WifiConnect", Json::array({"SN1", Json{{"device", Json{{"dhcp", "yes"}}}}}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, CallError::Kind::BadCall);
  // A record with only point is accepted, so this call gets as far as the app, which has no
  // connection for SN1.
  auto notConnected = table.call("WifiConnect", Json::array({"SN1", Json{{"point", Json{{"ssid", "x"}}}}}));
  ASSERT_FALSE(notConnected);
  EXPECT_EQ(notConnected.error().text, "device is not connected");
  auto size = table.call("ResizeTerminal", Json::array({"term-1", "80", 24}));
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error().kind, CallError::Kind::BadCall);
  // The data is decoded before the session is looked up: "a" is not valid base64 and fails first,
  // although term-1 does not exist either.
  auto write = table.call("WriteTerminal", Json::array({"term-1", "a"}));
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().text, "illegal base64 data at input byte 0");
  // This is valid base64, so now the missing session is the error.
  auto unknown = table.call("WriteTerminal", Json::array({"term-1", "YQ=="}));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text, "unknown session");
  auto status = table.call("RemoteSupportStatus", Json::array({"nope"}));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text, "unknown device");
  // The text is accepted by the bridge, and the app then stops because no UI context was set up.
  EXPECT_EQ(table.call("SaveLog", Json::array({"text"})).error().text, "no UI context");
}

TEST(Operations, PrivateOperationsAreNotCallable) {
  auto a = app::NewApp([] { return base::Result<platform::Settings>(platform::Settings{}); });
  auto table = operationsOf(*a);
  for (std::string hidden : {"startup", "shutdown", "emit", "connFor", "uiContext", "awaitLogsTask", "openShell",
                             "saveDialog", "ncStatus", "rsRequest"}) {
    // None of these names is in the table, so the lookup fails before the arguments are looked at.
    EXPECT_FALSE(table.call(hidden, Json::array())) << hidden;
  }
}

}  // namespace
}  // namespace fixdesk::bridge
