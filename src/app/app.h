#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/operation.h"
#include "app/ordered_writes.h"
#include "app/scanner.h"
#include "app/settings_view.h"
#include "base/clock.h"
#include "base/context.h"
#include "base/json.h"
#include "base/task_group.h"
#include "device/registry.h"
#include "netconfig/client.h"
#include "platform/settings.h"
#include "platform/ui_context.h"
#include "remotesupport/client.h"
#include "session/manager.h"
#include "ssh/connector.h"
#include "ssh/known_hosts.h"
#include "vftool/client.h"

namespace fixdesk::app {

struct opTiming {
  base::Duration poll;
  base::Duration grace;
  std::int64_t missBudget = 0;
  base::Duration returnWait;
  base::Duration returnProbe;
};

// The wait for a log bundle: time between two polls, and how long to wait in all.
struct logsTiming {
  base::Duration interval;
  base::Duration timeout;
};

using EmitFunc = std::function<void(const std::string& name, const std::vector<base::Json>& payload)>;
using DialFunc = std::function<base::Result<std::shared_ptr<ssh::Connector>>(const std::string& address)>;
using ReadStatusFunc = std::function<base::Result<std::pair<vftool::RecoveryStatus, vftool::HealthCheckStatus>>(
    const std::string& address)>;
using CheckHostKeyFunc = std::function<base::Result<std::optional<ssh::HostKeyChange>>(const std::string& address)>;
using ResolveFunc = std::function<base::Result<std::vector<std::string>>(const std::string& hostName)>;
using OpenSessionFunc = std::function<base::Result<std::shared_ptr<ssh::LiveSession>>(const std::string& key)>;
using LogsCreateFunc = std::function<base::Result<vftool::LogsTask>(ssh::Connector& conn)>;
using LogsResultFunc = std::function<base::Result<vftool::LogsTask>(ssh::Connector& conn, const std::string& taskID)>;
using SaveDialogFunc = std::function<base::Result<std::string>(const std::string& defaultName)>;

// Texts the page shows as they are.
inline constexpr const char* kErrNotConnected = "device is not connected";
inline constexpr const char* kErrNotReachable = "device is not reachable";
inline constexpr const char* kErrNoLiveSessions = "connection does not support live sessions";
inline constexpr const char* kErrOperationRunning = "an operation is already running on this device";
inline constexpr const char* kErrNoLogsFolder = "no folder has been chosen for the log bundles";
inline constexpr const char* kErrBusy = "device is busy \u2014 a recovery or health check is already running on it";

// The one object the page talks to. Collaborators are plain fields so that tests can replace each.
class App {
 public:
  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Window hooks.
  void startup(std::shared_ptr<platform::UiContext> context);
  void shutdown();

  // Bound operations.
  bool CheckPassword(const std::string& password) const;
  // Settings. Passwords go in, never out.
  base::Result<SettingsView> ReadSettings() const;
  base::Result<void> SaveAccountSettings(const std::string& adminUser, const std::string& hostName);
  base::Result<void> SetAdminPassword(const std::string& password);
  base::Result<void> ChangeServicePassword(const std::string& current, const std::string& next);
  // Connections.
  base::Result<void> Connect(const std::string& key);
  base::Result<void> ForgetHostKey(const std::string& key);
  base::Result<std::optional<ssh::HostKeyChange>> HostKeyChange(const std::string& key);
  // Scan and refresh.
  void StartScan();
  void CancelScan();
  // What the latest scan saw, for "why isn't my appliance listed".
  netscan::ScanReport ScanReport();
  std::vector<device::Device> ListDevices() const;
  base::Result<device::Device> ConnectManual(const std::string& address);
  base::Result<device::Device> AutoConnect();
  void RefreshVersions(const std::vector<std::string>& keys);
  void RefreshVersion(const std::string& key);
  void RefreshDeviceInfo(const std::string& key);
  // Operations.
  base::Result<void> StartRecover(const std::string& key, const std::string& branch, bool factoryReset);
  base::Result<void> StartReboot(const std::string& key);
  // As above, for a caller whose own cancellation (the command line's Ctrl+C) may come before the
  // operation exists: it cancels the operation too, and a request not sent by then is never sent.
  base::Result<void> StartRecover(const base::Context& ctx, const std::string& key, const std::string& branch,
                                  bool factoryReset);
  base::Result<void> StartReboot(const base::Context& ctx, const std::string& key);
  void CancelOperation(const std::string& key);
  void StopWaiting(const std::string& key);
  app::OperationState OperationState(const std::string& key) const;
  app::DeviceStatus DeviceStatus(const std::string& key) const;
  // Log bundles and saved logs.
  base::Result<std::string> DownloadDeviceLogs(const std::string& key);
  // A batch's bundles go to one folder, chosen once (the page never names a path): the chosen folder,
  // empty when the user cancelled; then each device's bundle under its own name there.
  base::Result<std::string> ChooseLogsFolder();
  base::Result<std::string> DownloadDeviceLogsToFolder(const std::string& key);
  base::Result<void> SaveLog(const std::string& text);
  // Terminals and journal streams.
  base::Result<std::string> OpenTerminal(const std::string& key);
  base::Result<void> WriteTerminal(const std::string& id, const std::string& data);
  base::Result<void> ResizeTerminal(const std::string& id, std::int64_t columns, std::int64_t rows);
  void CloseTerminal(const std::string& id);
  base::Result<std::string> StartLogs(const std::string& key);
  void StopLogs(const std::string& id);
  // Network configuration.
  base::Result<std::vector<netconfig::NetworkInterface>> NetworkConfig(const std::string& key);
  base::Result<void> SetEthernet(const std::string& key, const netconfig::EthernetConfig& config);
  base::Result<std::vector<netconfig::WifiNetwork>> WifiScan(const std::string& key, const std::string& code);
  base::Result<netconfig::WifiStatus> WifiStatus(const std::string& key, const std::string& code);
  base::Result<netconfig::WifiConnectResult> WifiConnect(const std::string& key,
                                                         const netconfig::WifiConnectRequest& request);
  base::Result<void> WifiDisconnect(const std::string& key, const std::string& code);
  // Remote support.
  base::Result<remotesupport::RequestResult> RequestRemoteSupport(
      const std::string& key, const std::string& requestedBy, const std::string& reason, std::int64_t durationMinutes,
      const std::string& username, const std::string& password);
  base::Result<void> RevokeRemoteSupport(const std::string& key, const std::string& username,
                                         const std::string& password);
  base::Result<void> DeleteRemoteSupportSession(const std::string& key, const std::string& sessionID,
                                                const std::string& username, const std::string& password);
  base::Result<remotesupport::Status> RemoteSupportStatus(const std::string& key);
  base::Result<std::vector<remotesupport::HistoryRecord>> RemoteSupportHistory(const std::string& key,
                                                                               std::int64_t count);

  // Connection access for the operations of one device.
  base::Result<void> connect(const device::Device& record);
  // The record says connected and the page hears it.
  void markConnected(const std::string& key);
  // Probes the address and merges what it answered into the registry.
  base::Result<device::Device> probeAndUpsert(const std::string& address);
  std::shared_ptr<ssh::Connector> storedConn(const std::string& key);
  static bool answers(ssh::Connector& conn);
  // The device has a stored connection whose appliance still answers.
  bool hasLiveConn(const std::string& key);
  base::Result<std::shared_ptr<ssh::Connector>> dialAny(const device::Device& record);
  base::Result<std::shared_ptr<ssh::Connector>> resolveConn(const std::string& key, bool dialIfMissing);
  base::Result<std::shared_ptr<ssh::Connector>> connFor(const std::string& key);
  base::Result<std::shared_ptr<ssh::Connector>> ensureConn(const std::string& key);
  // Forgets the device's connection, unless another caller stored a new one since `seen` was read.
  void dropConn(const std::string& key, const std::shared_ptr<ssh::Connector>& seen);
  base::Result<std::shared_ptr<ssh::LiveConnector>> liveConnFor(const std::string& key);
  base::Result<std::string> ipFor(const std::string& key) const;

  // Operation bookkeeping.
  base::Result<std::pair<std::shared_ptr<operation>, base::Context>> beginOperation(const base::Context& parent,
                                                                                    const std::string& key,
                                                                                    const OperationKind& kind,
                                                                                    const std::string& branch,
                                                                                    bool factoryReset);
  // The connection to send an operation's request on, unless the operation has ended or been cancelled
  // first (then it is finished here and nothing is sent).
  base::Result<std::shared_ptr<ssh::Connector>> connForStart(const std::string& key, operation& op,
                                                             const base::Context& ctx);
  void finishOperation(operation& op, int result, const std::string& reason);
  void emitOperationProgress(const operation& op);
  std::pair<std::shared_ptr<operation>, bool> operationFor(const std::string& key) const;
  std::vector<std::string> liveOperationKeys() const;
  bool hasLiveOperation(const std::string& key) const;

  // Watchers; each runs as a background task.
  void watchRecovery(const base::Context& ctx, const std::shared_ptr<operation>& op);
  void watchReboot(const base::Context& ctx, const std::shared_ptr<operation>& op);
  using Outcome = std::pair<int, std::string>;  // a result and its reason
  Outcome pollUntilSettled(const base::Context& ctx, operation& op, const std::string& address);
  Outcome awaitReboot(const base::Context& ctx, operation& op);
  Outcome awaitReturn(const base::Context& ctx, operation& op);
  // The wait for a device's return, one probe a tick: what a probe settles on, or how the wait ended
  // first (cancelled, "Stop waiting", or out of time: then what timedOut says).
  Outcome awaitDevice(const base::Context& ctx, operation& op,
                      const std::function<std::optional<Outcome>(const base::Context& wait)>& probe,
                      const std::function<Outcome()>& timedOut);
  // Tells the page until when the device's return is waited for.
  void markReturnWait(operation& op);
  void recordReturnAddress(operation& op, const std::string& key, const device::Device& before,
                           const device::Device& found);
  void refreshVersion(const std::string& key);
  base::Result<vftool::LogsTask> awaitLogsTask(ssh::Connector& conn, const std::string& taskID);
  // Collects the device's bundle, then copies it to the path choosePath gives for its name.
  base::Result<std::string> downloadLogs(const std::string& key, const SaveDialogFunc& choosePath);

  std::shared_ptr<platform::UiContext> uiContext() const;

  std::shared_ptr<device::Registry> registry;
  std::shared_ptr<app::scanner> scanner;
  EmitFunc emit;
  std::mutex mu;
  base::CancelFunc scanCancel;                                         // guarded by mu
  std::shared_ptr<netscan::ScanRecorder> scanRecorder;                 // guarded by mu: of the latest scan
  std::string logsFolder;                                              // guarded by mu: chosen for batches
  std::map<std::string, std::shared_ptr<ssh::Connector>> connections;  // guarded by mu
  DialFunc dial;
  std::shared_ptr<session::Manager> sessions;
  OpenSessionFunc openShell;
  OpenSessionFunc openLogs;
  mutable std::mutex opMu;
  std::map<std::string, std::shared_ptr<operation>> operations;  // guarded by opMu
  std::mutex settingsWrite;  // one read, change and save of the settings file at a time
  opTiming timing;
  ReadStatusFunc readStatus;
  std::function<bool(const std::string& address)> reachable;
  std::function<base::Result<double>(const std::string& key)> readVersion;
  LogsCreateFunc logsCreate;
  LogsResultFunc logsResult;
  SaveDialogFunc saveDialog;  // for log bundles
  app::logsTiming logsTiming;
  std::function<base::Result<remotesupport::RequestResult>(ssh::Connector&, const remotesupport::RequestParams&)>
      rsRequest;
  std::function<base::Result<void>(ssh::Connector&, const std::string& username, const std::string& password)> rsRevoke;
  std::function<base::Result<void>(ssh::Connector&, const std::string& username, const std::string& password,
                                   const std::string& sessionID)>
      rsDelete;
  std::function<base::Result<remotesupport::Status>(const std::string& address)> rsStatus;
  std::function<base::Result<std::vector<remotesupport::HistoryRecord>>(const std::string& address, std::int64_t count)>
      rsHistory;
  std::function<base::Result<std::vector<netconfig::NetworkInterface>>(ssh::Connector&)> ncStatus;
  std::function<base::Result<void>(ssh::Connector&, const netconfig::EthernetConfig&)> ncSetEthernet;
  std::function<base::Result<std::vector<netconfig::WifiNetwork>>(ssh::Connector&, const std::string& code)> ncWifiScan;
  std::function<base::Result<netconfig::WifiStatus>(ssh::Connector&, const std::string& code)> ncWifiStatus;
  std::function<base::Result<netconfig::WifiConnectResult>(ssh::Connector&, const netconfig::WifiConnectRequest&)>
      ncWifiConnect;
  std::function<base::Result<void>(ssh::Connector&, const std::string& code)> ncWifiDisconnect;
  std::shared_ptr<vftool::Client> vftool;  // the recovery agent and the device API's status reads
  std::shared_ptr<netconfig::Client> netconfig;
  std::shared_ptr<remotesupport::Client> remotesupport;
  std::function<base::Result<platform::Settings>()> settings;
  std::filesystem::path configDir;  // where settings are saved and the admin password's file lives
  ResolveFunc resolve;  // the system's host-name resolver
  std::function<base::Result<void>(const std::vector<std::string>& addresses)> forgetHostKeys;
  CheckHostKeyFunc checkHostKey;

 private:
  // Runs work in the background; ends (is cancelled and joined) when the App goes.
  void spawn(std::function<void()> work);
  // A context that ends with ctx or with the App.
  base::LinkedContext withAppLifetime(const base::Context& ctx);

  mutable std::mutex ctxMu_;
  std::shared_ptr<platform::UiContext> ctx_;  // guarded by ctxMu_; set once by startup
  orderedWrites terminalWrites_;              // keeps each session's keystrokes in call order
  base::TaskGroup tasks_;                     // last: its tasks use everything above
};

// Settings are read through loadSettings each time they are needed, so a change applies at once.
std::unique_ptr<App> NewApp(std::function<base::Result<platform::Settings>()> loadSettings);

// Dials over SSH with the admin account as the settings and the secret store hold it at that moment.
DialFunc sshDialer(std::function<base::Result<platform::Settings>()> loadSettings, std::filesystem::path configDir);

// Meets a host over SSH as the dialler does, without logging in: its key change, if any.
CheckHostKeyFunc sshHostKeyChecker(std::function<base::Result<platform::Settings>()> loadSettings,
                                   std::filesystem::path configDir);

}  // namespace fixdesk::app
