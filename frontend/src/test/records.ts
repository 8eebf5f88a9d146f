import type { AppSettings, Device, OperationState } from "@/bridge/types";

// A connected, idle device with two addresses; tests change the fields they are about.
export function aDevice(fields: Partial<Device> = {}): Device {
  return {
    serial: "VF-1001",
    model: "Velorin Hub 2",
    addresses: ["192.168.1.42", "10.0.0.5"],
    macs: ["aa:bb:cc:dd:ee:01"],
    version: "1.4.0",
    branch: "master",
    versionError: "",
    softwareVersion: "2.8.1+build.77",
    softwareVersionDisplay: "2.8.1",
    condition: "online_idle",
    connected: true,
    ...fields,
  };
}

// No operation known for VF-1001; tests give the phase and the rest they are about.
export function anOperation(fields: Partial<OperationState> = {}): OperationState {
  return {
    key: "VF-1001",
    kind: "recover",
    phase: "",
    outcome: "",
    reason: "",
    factoryReset: false,
    branch: "",
    recovery: { factory_reset: false, branch: "", in_progress: false, steps: [], error: "" },
    health: { points: [], in_progress: false, error: "" },
    address: "",
    addressMoved: false,
    startedAt: 0,
    waitUntil: 0,
    ...fields,
  };
}

// Settings with the admin password in the desktop's secret store.
export function someSettings(fields: Partial<AppSettings> = {}): AppSettings {
  return {
    adminUser: "velorinadmin",
    hostName: "velorin",
    adminPasswordPlace: "secretStore",
    adminPasswordWhere: "the desktop's secret store",
    ...fields,
  };
}
