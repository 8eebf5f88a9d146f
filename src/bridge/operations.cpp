#include "bridge/operations.h"

namespace fixdesk::bridge {

Dispatcher operationsOf(app::App& app) {
  using Keys = std::vector<std::string>;
  using Text = std::string;
  Dispatcher d;
  d.bind("CheckPassword", std::function([&app](Text password) { return app.CheckPassword(password); }));
  // Scan and refresh.
  d.bind("StartScan", std::function([&app] { app.StartScan(); }));
  d.bind("CancelScan", std::function([&app] { app.CancelScan(); }));
  d.bind("ListDevices", std::function([&app] { return app.ListDevices(); }));
  d.bind("AutoConnect", std::function([&app] { return app.AutoConnect(); }));
  d.bind("ConnectManual", std::function([&app](Text address) { return app.ConnectManual(address); }));
  d.bind("RefreshVersions", std::function([&app](Keys keys) { app.RefreshVersions(keys); }));
  d.bind("RefreshVersion", std::function([&app](Text key) { app.RefreshVersion(key); }));
  d.bind("RefreshDeviceInfo", std::function([&app](Text key) { app.RefreshDeviceInfo(key); }));
  // Connections.
  d.bind("Connect", std::function([&app](Text key) { return app.Connect(key); }));
  d.bind("ForgetHostKey", std::function([&app](Text key) { return app.ForgetHostKey(key); }));
  // null while every address presents its recorded key.
  d.bind("HostKeyChange", std::function([&app](Text key) -> base::Result<base::Json> {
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
  return d;
}

}  // namespace fixdesk::bridge
