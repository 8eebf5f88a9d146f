/*
 * Builds the table that connects operation names to methods of one app object. Each entry is a
 * lambda whose parameter types decide how the JSON arguments are checked and read, and whose
 * return value becomes the JSON answer. A wrong argument count or type is refused before the
 * lambda runs. The lambdas hold a reference to the app and keep no state of their own.
 */
#include "bridge/operations.h"

namespace fixdesk::bridge {

Dispatcher operationsOf(app::App& app) {
  using Keys = std::vector<std::string>;
  using Text = std::string;
  using Int = std::int64_t;
  // Binding a name twice would silently replace the earlier handler, so names must stay unique.
  // The parameter lists are the contract with the page: arguments are matched by position, not by
  // name.
  Dispatcher d;
  d.bind("CheckPassword", std::function([&app](Text password) { return app.CheckPassword(password); }));
  // Settings.
  d.bind("ReadSettings", std::function([&app] { return app.ReadSettings(); }));
  d.bind("SaveAccountSettings",
         std::function([&app](Text adminUser, Text hostName) { return app.SaveAccountSettings(adminUser, hostName); }));
  d.bind("SetAdminPassword", std::function([&app](Text password) { return app.SetAdminPassword(password); }));
  d.bind("ChangeServicePassword",
         std::function([&app](Text current, Text next) { return app.ChangeServicePassword(current, next); }));
  // Scan and refresh.
  d.bind("StartScan", std::function([&app] { app.StartScan(); }));
  // A lambda without a return answers null, so the page learns only that the call was made.
  d.bind("CancelScan", std::function([&app] { app.CancelScan(); }));
  d.bind("ScanReport", std::function([&app] { return app.ScanReport(); }));
  d.bind("ListDevices", std::function([&app] { return app.ListDevices(); }));
  d.bind("AutoConnect", std::function([&app] { return app.AutoConnect(); }));
  d.bind("ConnectManual", std::function([&app](Text address) { return app.ConnectManual(address); }));
  // One item that is not a text refuses the whole list, so the app never sees part of it.
  d.bind("RefreshVersions", std::function([&app](Keys keys) { app.RefreshVersions(keys); }));
  d.bind("RefreshVersion", std::function([&app](Text key) { app.RefreshVersion(key); }));
  d.bind("RefreshDeviceInfo", std::function([&app](Text key) { app.RefreshDeviceInfo(key); }));
  // Connections.
  d.bind("Connect", std::function([&app](Text key) { return app.Connect(key); }));
  d.bind("ForgetHostKey", std::function([&app](Text key) { return app.ForgetHostKey(key); }));
  // null while every address presents its recorded key.
  d.bind("HostKeyChange", std::function([&app](Text key) -> base::Result<base::Json> {
           // The result holds an optional, which gives three outcomes: an error fails the call, an
           // empty optional answers null, and a change is answered as JSON. For a change, the
           // first star unwraps the result and the second the optional.
           auto change = app.HostKeyChange(key);
           if (!change) return base::fail(change.error());
           return *change ? base::Json(**change) : base::Json(nullptr);
         }));
  // Operations.
  d.bind("StartRecover", std::function([&app](Text key, Text branch, bool factoryReset) {
           return app.StartRecover(key, branch, factoryReset);
         }));
  d.bind("StartReboot", std::function([&app](Text key) { return app.StartReboot(key); }));
  d.bind("CancelOperation", std::function([&app](Text key) { app.CancelOperation(key); }));
  d.bind("StopWaiting", std::function([&app](Text key) { app.StopWaiting(key); }));
  d.bind("OperationState", std::function([&app](Text key) { return app.OperationState(key); }));
  d.bind("DeviceStatus", std::function([&app](Text key) { return app.DeviceStatus(key); }));
  // Logs.
  d.bind("DownloadDeviceLogs", std::function([&app](Text key) { return app.DownloadDeviceLogs(key); }));
  d.bind("ChooseLogsFolder", std::function([&app] { return app.ChooseLogsFolder(); }));
  d.bind("DownloadDeviceLogsToFolder",
         std::function([&app](Text key) { return app.DownloadDeviceLogsToFolder(key); }));
  // LongText is free of the 65536-byte limit on Text, which a log can easily exceed.
  d.bind("SaveLog", std::function([&app](LongText text) { return app.SaveLog(text.value); }));
  // Terminals and journal streams.
  d.bind("OpenTerminal", std::function([&app](Text key) { return app.OpenTerminal(key); }));
  // Only the data may be long; the session id keeps the normal limit.
  d.bind("WriteTerminal", std::function([&app](Text id, LongText data) { return app.WriteTerminal(id, data.value); }));
  // Sizes written as 80 or 80.0 are accepted, the text "80" is not.
  d.bind("ResizeTerminal",
         std::function([&app](Text id, Int columns, Int rows) { return app.ResizeTerminal(id, columns, rows); }));
  d.bind("CloseTerminal", std::function([&app](Text id) { app.CloseTerminal(id); }));
  d.bind("StartLogs", std::function([&app](Text key) { return app.StartLogs(key); }));
  d.bind("StopLogs", std::function([&app](Text id) { app.StopLogs(id); }));
  // Network configuration.
  d.bind("NetworkConfig", std::function([&app](Text key) { return app.NetworkConfig(key); }));
  // The record is read through its from_json before the lambda runs, so a field that does not fit
  // is a bad call and never reaches the app.
  d.bind("SetEthernet",
         std::function([&app](Text key, netconfig::EthernetConfig config) { return app.SetEthernet(key, config); }));
  d.bind("WifiScan", std::function([&app](Text key, Text code) { return app.WifiScan(key, code); }));
  d.bind("WifiStatus", std::function([&app](Text key, Text code) { return app.WifiStatus(key, code); }));
  d.bind("WifiConnect", std::function([&app](Text key, netconfig::WifiConnectRequest request) {
           return app.WifiConnect(key, request);
         }));
  d.bind("WifiDisconnect", std::function([&app](Text key, Text code) { return app.WifiDisconnect(key, code); }));
  // Remote support.
  d.bind("RequestRemoteSupport",
         std::function([&app](Text key, Text requestedBy, Text reason, Int minutes, Text username, Text password) {
           // All of these but minutes are texts, so swapping two would still compile and pass the
           // checks. Keep the order equal in the lambda, the app method and the page.
           return app.RequestRemoteSupport(key, requestedBy, reason, minutes, username, password);
         }));
  d.bind("RevokeRemoteSupport", std::function([&app](Text key, Text username, Text password) {
           return app.RevokeRemoteSupport(key, username, password);
         }));
  d.bind("DeleteRemoteSupportSession", std::function([&app](Text key, Text sessionID, Text username, Text password) {
           return app.DeleteRemoteSupportSession(key, sessionID, username, password);
         }));
  d.bind("RemoteSupportStatus", std::function([&app](Text key) { return app.RemoteSupportStatus(key); }));
  d.bind("RemoteSupportHistory",
         std::function([&app](Text key, Int count) { return app.RemoteSupportHistory(key, count); }));
  // The handlers refer to the app and not to d, so the table can be returned by value.
  return d;
}

}  // namespace fixdesk::bridge
