import type { Device } from "@/bridge/types";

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
