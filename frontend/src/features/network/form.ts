import type { EthernetConfig, NetworkInterface } from "@/bridge/types";
import { isIPv4 } from "./ipv4";

export type Mode = "dhcp" | "static";

export interface EthernetForm {
  mode: Mode;
  ip: string;
  mask: string;
  gateway: string;
  dns: string;
}

export function formOf(iface: NetworkInterface): EthernetForm {
  return {
    mode: iface.dhcp ? "dhcp" : "static",
    ip: iface.ip ?? "",
    mask: iface.mask ?? "",
    gateway: iface.gateway ?? "",
    dns: (iface.dns ?? []).join(", "),
  };
}

// Split at commas, each part without blanks, empty parts dropped.
export function dnsList(text: string): string[] {
  return text
    .split(",")
    .map((p) => p.trim())
    .filter((p) => p !== "");
}

export function formDiffers(form: EthernetForm, iface: NetworkInterface): boolean {
  if (form.mode !== (iface.dhcp ? "dhcp" : "static")) return true;
  if (form.mode === "dhcp") return false;
  return (
    form.ip.trim() !== (iface.ip ?? "").trim() ||
    form.mask.trim() !== (iface.mask ?? "").trim() ||
    form.gateway.trim() !== (iface.gateway ?? "").trim() ||
    dnsList(form.dns).join(",") !== dnsList((iface.dns ?? []).join(",")).join(",")
  );
}

export type FormField = keyof Omit<EthernetForm, "mode">;

// The first rule the form breaks, in this order, and the field that breaks it; DHCP mode has none.
export function validation(form: EthernetForm): { field: FormField; message: string } | undefined {
  if (form.mode === "dhcp") return undefined;
  if (!isIPv4(form.ip)) return { field: "ip", message: "Enter a valid IPv4 address." };
  if (!isIPv4(form.mask)) return { field: "mask", message: "Enter a valid subnet mask (e.g. 255.255.255.0)." };
  // Blanks count as content here: a gateway of one blank is not "no gateway".
  if (form.gateway !== "" && !isIPv4(form.gateway)) return { field: "gateway", message: "Gateway must be a valid IPv4 address." };
  const badDns = dnsList(form.dns).find((d) => !isIPv4(d));
  if (badDns !== undefined) return { field: "dns", message: `DNS "${badDns}" is not a valid IPv4 address.` };
  return undefined;
}

// Addresses are sent in both modes, as the form holds them.
export function ethernetConfig(form: EthernetForm, iface: NetworkInterface): EthernetConfig {
  return {
    code: iface.code,
    type: "eth",
    dhcp: form.mode === "dhcp",
    ip: form.ip.trim(),
    mask: form.mask.trim(),
    gateway: form.gateway.trim(),
    dns: dnsList(form.dns),
    primary: iface.primary,
  };
}
