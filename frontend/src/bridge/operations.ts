import {
  device,
  devices,
  historyRecords,
  networkInterfaces,
  nothing,
  operationState,
  same,
  scanReport,
  wifiNetworks,
} from "./answers";
import type {
  AppSettings,
  Device,
  EthernetConfig,
  HistoryRecord,
  HostKeyChange,
  NetworkInterface,
  OperationState,
  RequestResult,
  ScanReport,
  SupportStatus,
  WifiConnectRequest,
  WifiConnectResult,
  WifiNetwork,
  WifiStatus,
} from "./types";

// One bound operation as the page calls it: its arguments in order, what its answer becomes, and
// whether the page drops its failure (the call then yields undefined instead of failing).
export interface Operation<Args extends unknown[], Result, Quiet extends boolean> {
  readonly read: (answer: unknown) => Result;
  readonly quiet: Quiet;
  // Carries the argument types only; never set.
  readonly args?: Args;
}

const answers = <Args extends unknown[], Result>(
  read: (answer: unknown) => Result = same<Result>,
): Operation<Args, Result, false> => ({ read, quiet: false });

const acts = <Args extends unknown[]>(): Operation<Args, void, false> => ({ read: nothing, quiet: false });

const quiet = <Args extends unknown[], Result>(op: Operation<Args, Result, false>): Operation<Args, Result, true> => ({
  ...op,
  quiet: true,
});

// Every bound operation the page calls, by its name in the core: the only place a name is written.
export const operations = {
  ListDevices: answers<[], Device[]>(devices),
  StartScan: quiet(acts<[]>()),
  CancelScan: quiet(acts<[]>()),
  ScanReport: answers<[], ScanReport>(scanReport),
  AutoConnect: quiet(answers<[], Device>(device)),
  ConnectManual: answers<[address: string], Device>(device),
  Connect: acts<[key: string]>(),
  // null while every address presents its recorded key.
  HostKeyChange: answers<[key: string], HostKeyChange | null>(),
  ForgetHostKey: acts<[key: string]>(),
  RefreshVersion: quiet(acts<[key: string]>()),
  OperationState: answers<[key: string], OperationState>(operationState),
  StartRecover: acts<[key: string, branch: string, factoryReset: boolean]>(),
  StartReboot: acts<[key: string]>(),
  CancelOperation: acts<[key: string]>(),
  StopWaiting: acts<[key: string]>(),
  CheckPassword: answers<[password: string], boolean>(),
  // Passwords go in, never out: the settings tell only where the admin password comes from.
  ReadSettings: answers<[], AppSettings>(),
  SaveAccountSettings: acts<[adminUser: string, hostName: string]>(),
  SetAdminPassword: acts<[password: string]>(),
  ChangeServicePassword: acts<[current: string, next: string]>(),
  // The saved file's path; empty when the user cancelled the save dialog.
  DownloadDeviceLogs: answers<[key: string], string>(),
  // A batch's folder for its bundles, chosen once; empty when the user cancelled.
  ChooseLogsFolder: answers<[], string>(),
  // The saved file's path in that folder.
  DownloadDeviceLogsToFolder: answers<[key: string], string>(),
  OpenTerminal: answers<[key: string], string>(),
  WriteTerminal: quiet(acts<[sessionId: string, base64: string]>()),
  ResizeTerminal: quiet(acts<[sessionId: string, columns: number, rows: number]>()),
  CloseTerminal: quiet(acts<[sessionId: string]>()),
  StartLogs: answers<[key: string], string>(),
  StopLogs: quiet(acts<[sessionId: string]>()),
  SaveLog: quiet(acts<[text: string]>()),
  NetworkConfig: answers<[key: string], NetworkInterface[]>(networkInterfaces),
  SetEthernet: acts<[key: string, config: EthernetConfig]>(),
  WifiScan: answers<[key: string, code: string], WifiNetwork[]>(wifiNetworks),
  WifiStatus: answers<[key: string, code: string], WifiStatus>(),
  WifiConnect: answers<[key: string, request: WifiConnectRequest], WifiConnectResult>(),
  WifiDisconnect: acts<[key: string, code: string]>(),
  RemoteSupportStatus: answers<[key: string], SupportStatus>(),
  RemoteSupportHistory: answers<[key: string, limit: number], HistoryRecord[]>(historyRecords),
  RequestRemoteSupport: answers<
    [key: string, requestedBy: string, reason: string, minutes: number, username: string, password: string],
    RequestResult
  >(),
  RevokeRemoteSupport: acts<[key: string, username: string, password: string]>(),
  DeleteRemoteSupportSession: acts<[key: string, sessionId: string, username: string, password: string]>(),
};

export type OperationName = keyof typeof operations;

export const operationNames = Object.keys(operations) as OperationName[];

// The function the page calls for each operation.
export type Calls = {
  [N in OperationName]: (typeof operations)[N] extends Operation<infer Args, infer Result, infer Quiet>
    ? (...args: Args) => Promise<Quiet extends true ? Result | undefined : Result>
    : never;
};
