import type { EventHandler, Transport, Unsubscribe } from "./transport";
import type {
  Device,
  EthernetConfig,
  HistoryRecord,
  NetworkInterface,
  OperationState,
  RequestResult,
  SupportStatus,
  WifiConnectRequest,
  WifiConnectResult,
  WifiNetwork,
  WifiStatus,
} from "./types";

// One function per bound operation the page uses, named after it, arguments in order.
export function createBridge(transport: Transport) {
  const call = <T>(name: string, ...args: unknown[]) => transport.call(name, args) as Promise<T>;
  const run = async (name: string, ...args: unknown[]) => {
    await transport.call(name, args);
  };

  return {
    ListDevices: () => call<Device[]>("ListDevices"),
    StartScan: () => run("StartScan"),
    CancelScan: () => run("CancelScan"),
    AutoConnect: () => call<Device>("AutoConnect"),
    ConnectManual: (address: string) => call<Device>("ConnectManual", address),
    Connect: (key: string) => run("Connect", key),
    RefreshVersion: (key: string) => run("RefreshVersion", key),
    OperationState: (key: string) => call<OperationState>("OperationState", key),
    StartRecover: (key: string, branch: string, factoryReset: boolean) => run("StartRecover", key, branch, factoryReset),
    StartReboot: (key: string) => run("StartReboot", key),
    CancelOperation: (key: string) => run("CancelOperation", key),
    StopWaiting: (key: string) => run("StopWaiting", key),
    CheckPassword: (password: string) => call<boolean>("CheckPassword", password),
    DownloadDeviceLogs: (key: string) => call<string>("DownloadDeviceLogs", key),
    OpenTerminal: (key: string) => call<string>("OpenTerminal", key),
    WriteTerminal: (id: string, base64: string) => run("WriteTerminal", id, base64),
    ResizeTerminal: (id: string, columns: number, rows: number) => run("ResizeTerminal", id, columns, rows),
    CloseTerminal: (id: string) => run("CloseTerminal", id),
    StartLogs: (key: string) => call<string>("StartLogs", key),
    StopLogs: (id: string) => run("StopLogs", id),
    SaveLog: (text: string) => run("SaveLog", text),
    NetworkConfig: (key: string) => call<NetworkInterface[]>("NetworkConfig", key),
    SetEthernet: (key: string, config: EthernetConfig) => run("SetEthernet", key, config),
    WifiScan: (key: string, code: string) => call<WifiNetwork[]>("WifiScan", key, code),
    WifiStatus: (key: string, code: string) => call<WifiStatus>("WifiStatus", key, code),
    WifiConnect: (key: string, request: WifiConnectRequest) => call<WifiConnectResult>("WifiConnect", key, request),
    WifiDisconnect: (key: string, code: string) => run("WifiDisconnect", key, code),
    RemoteSupportStatus: (key: string) => call<SupportStatus>("RemoteSupportStatus", key),
    RemoteSupportHistory: (key: string, limit: number) => call<HistoryRecord[]>("RemoteSupportHistory", key, limit),
    RequestRemoteSupport: (
      key: string,
      requestedBy: string,
      reason: string,
      minutes: number,
      username: string,
      password: string,
    ) => call<RequestResult>("RequestRemoteSupport", key, requestedBy, reason, minutes, username, password),
    RevokeRemoteSupport: (key: string, username: string, password: string) =>
      run("RevokeRemoteSupport", key, username, password),
    DeleteRemoteSupportSession: (key: string, sessionId: string, username: string, password: string) =>
      run("DeleteRemoteSupportSession", key, sessionId, username, password),

    // Registers handler for every future event of that name; the result removes it.
    subscribe: (name: string, handler: EventHandler): Unsubscribe => transport.subscribe(name, handler),
  };
}

export type Bridge = ReturnType<typeof createBridge>;
