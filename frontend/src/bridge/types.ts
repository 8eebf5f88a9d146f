// The core's records as the page receives them (JSON keys as the core writes them).

export interface Device {
  serial: string;
  model: string;
  addresses: string[];
  macs: string[];
  version: string;
  branch: string;
  versionError: string;
  softwareVersion: string;
  softwareVersionDisplay: string;
  condition: string;
  connected: boolean;
}

export type OperationKind = "" | "recover" | "reboot";
// Empty: no operation known for the device.
export type OperationPhase = "" | "starting" | "running" | "rebooting" | "finished";
// Empty while the operation is live.
export type OperationOutcome = "" | "succeeded" | "unverified" | "cancelled" | "failed";

export interface RecoveryStep {
  name: string;
  completed: boolean;
  error: string;
}

export interface RecoveryStatus {
  factory_reset: boolean;
  branch: string;
  in_progress: boolean;
  steps: RecoveryStep[];
  error: string;
  started_at?: string;
  finished_at?: string;
}

export interface HealthPoint {
  name: string;
  in_progress: boolean;
  finished: boolean;
  OK: boolean;
}

export interface HealthCheckStatus {
  points: HealthPoint[];
  in_progress: boolean;
  error: string;
  started_at?: string;
  finished_at?: string;
}

export interface OperationState {
  key: string;
  kind: OperationKind;
  phase: OperationPhase;
  outcome: OperationOutcome;
  reason: string;
  factoryReset: boolean;
  branch: string;
  recovery: RecoveryStatus;
  health: HealthCheckStatus;
  address: string;
  addressMoved: boolean;
  // Milliseconds since 1970: when the operation began, and until when the device's return is awaited
  // (0: no such wait).
  startedAt: number;
  waitUntil: number;
}

export interface NetworkInterface {
  code: string;
  type: string;
  mac: string;
  dhcp: boolean;
  ip: string;
  mask: string;
  dns: string[];
  gateway: string;
  metric: number;
  primary: boolean;
  ssid: string;
  is_up: boolean;
}

export interface EthernetConfig {
  code: string;
  type: string;
  dhcp: boolean;
  ip: string;
  mask: string;
  gateway: string;
  dns: string[] | null;
  primary: boolean;
}

export interface WifiNetwork {
  bssid: string;
  ssid: string;
  frequency: string;
  signalLevel: string;
  flags: string;
  connected: boolean;
  encrypted: boolean;
}

export interface WifiStatus {
  state: string;
  ssid: string;
  bssid: string;
}

export interface AccessPoint {
  ssid: string;
  bssid: string;
  password?: string;
}

export interface WifiConnectRequest {
  device: EthernetConfig;
  point: AccessPoint;
}

export interface WifiConnectResult {
  status: string;
  error: string;
}

export interface RequestResult {
  session_id: string;
  consent_expires_at: string;
  send_status: string;
}

export interface SupportStatus {
  phase: string;
  consent_active: boolean;
  session_id: string;
  expires_at: string;
  bytes_in: number;
  bytes_out: number;
}

export interface HistoryRecord {
  session_id: string;
  status: string;
  operator_email: string;
  closed_reason: string;
  created_at: string;
  bytes_in: number;
  bytes_out: number;
}

// An address that presents another host key than the one recorded for it, with both keys'
// SHA256 fingerprints.
export interface HostKeyChange {
  address: string;
  recorded: string;
  presented: string;
}

// The serial, else the first address, else empty: the same rule as the core's.
// What the latest scan saw, with its plain-words reading ("summary", "causes").
export interface ScanNetworkReport {
  interface: string;
  network: string;
  swept: string;
  narrowed: boolean;
  multicast: boolean;
  addresses: number;
  probed: number;
  appliances: number;
  others: number;
  refused: number;
  silent: number;
}

export interface ScanReport {
  state: "idle" | "running" | "done" | "cancelled";
  networks: ScanNetworkReport[];
  announced: string[];
  unanswered: { address: string; outcome: string }[];
  sweepOnly: { address: string; serial: string }[];
  summary: string[];
  causes: string[];
}

export function deviceKey(d: Pick<Device, "serial" | "addresses">): string {
  return d.serial !== "" ? d.serial : (d.addresses[0] ?? "");
}

// Where the appliances' admin password comes from; the environment's wins over a stored one.
export type AdminPasswordPlace = "none" | "environment" | "secretStore" | "file";

export interface AppSettings {
  adminUser: string;
  // The name the appliances answer to on the local network.
  hostName: string;
  adminPasswordPlace: AdminPasswordPlace;
  // That place in words (a file's path, say).
  adminPasswordWhere: string;
}
