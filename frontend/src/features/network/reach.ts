import type { NetworkInterface } from "@/bridge/types";
import type { EthernetForm } from "./form";
import { addressValue, networkText, prefixOf, sameNetwork } from "./ipv4";

// The interface this PC reaches the device through: the one holding the first of the device's
// addresses that any interface reports.
export interface Reach {
  address: string;
  code: string;
  mask: string;
}

export function reachOf(addresses: readonly string[], interfaces: readonly NetworkInterface[]): Reach | undefined {
  for (const address of addresses) {
    const iface = interfaces.find((i) => (i.ip ?? "").trim() === address);
    if (iface) return { address, code: iface.code, mask: iface.mask ?? "" };
  }
  return undefined;
}

// What an ethernet change would cost this PC's way to the device, in plain words; empty when it
// keeps it. `wasDhcp` is the interface's mode before the change.
export function ethernetCutOff(form: EthernetForm, code: string, wasDhcp: boolean, reach: Reach | undefined): string {
  if (!reach || reach.code !== code) return "";
  const via = `This PC reaches the device at ${reach.address} through ${code}`;
  if (form.mode === "dhcp") {
    if (wasDhcp) return "";
    return `${via}. With DHCP the device takes whatever address that network's DHCP server hands out; where there is none, it gets no address and this PC loses it.`;
  }
  const at = addressValue(reach.address);
  const prefix = prefixOf(reach.mask);
  const next = addressValue(form.ip);
  if (at === undefined || prefix === undefined || next === undefined) return "";
  const network = networkText(at, prefix);
  if (!sameNetwork(at, next, prefix)) {
    return `${via}, on the network ${network}. ${form.ip.trim()} is outside that network: after the change this PC can no longer reach the device and the rescan will not find it. Only a computer on the device's new network can reach it then.`;
  }
  const nextPrefix = prefixOf(form.mask);
  if (nextPrefix !== undefined && nextPrefix > prefix) {
    return `${via}, on the network ${network}. The mask ${form.mask.trim()} makes the device's network smaller (${networkText(next, nextPrefix)}): if this PC's own address falls outside it, the device stops answering this PC.`;
  }
  return "";
}

export function wifiDisconnectCutOff(code: string, reach: Reach | undefined): string {
  if (reach?.code !== code) return "";
  return `This PC reaches the device at ${reach.address} through ${code}. Disconnecting ${code} cuts this PC off from the device: Fixdesk loses it until the device can be reached another way.`;
}

export function wifiJoinCutOff(code: string, reach: Reach | undefined, joined: string, target: string): string {
  if (reach?.code !== code || !joined || joined === target) return "";
  return `This PC reaches the device at ${reach.address} through ${code}, on "${joined}". Joining "${target}" moves ${code} to that network: unless this PC is on "${target}" too, it loses the device.`;
}
