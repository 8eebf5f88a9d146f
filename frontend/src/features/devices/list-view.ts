import type { Device } from "@/bridge/types";

// How the list can be ordered: as found (new devices join at the end, nothing moves), or by a field.
export const listOrders = ["found", "serial", "address", "model", "condition"] as const;
export type ListOrder = (typeof listOrders)[number];

export const listOrderLabels: Record<ListOrder, string> = {
  found: "Order found",
  serial: "Serial",
  address: "Address",
  model: "Model",
  condition: "Condition",
};

// Cards, or the compact table.
export const listViews = ["cards", "table"] as const;
export type ListView = (typeof listViews)[number];

// Whether the device shows the search text in its serial, an address, its model, its software
// version or a hardware address (case ignored; an empty search matches every device).
export function matchesSearch(device: Device, search: string): boolean {
  const wanted = search.trim().toLowerCase();
  if (!wanted) return true;
  const fields = [
    device.serial,
    device.model,
    device.softwareVersion,
    device.softwareVersionDisplay,
    ...(device.addresses ?? []),
    ...(device.macs ?? []),
  ];
  return fields.some((field) => field?.toLowerCase().includes(wanted));
}

// An IPv4 address as a number for sorting; any other address after every IPv4 one (by its text), and
// no address last.
function addressRank(address: string | undefined): number {
  if (!address) return Number.MAX_SAFE_INTEGER;
  const parts = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(address);
  if (!parts) return Number.MAX_SAFE_INTEGER - 1;
  return parts.slice(1).reduce((n, part) => n * 256 + Number(part), 0);
}

const byText = (a: string, b: string) => a.localeCompare(b, undefined, { numeric: true, sensitivity: "base" });

const compare: Record<Exclude<ListOrder, "found">, (a: Device, b: Device) => number> = {
  serial: (a, b) => byText(a.serial, b.serial),
  address: (a, b) =>
    addressRank(a.addresses?.[0]) - addressRank(b.addresses?.[0]) ||
    byText(a.addresses?.[0] ?? "", b.addresses?.[0] ?? ""),
  model: (a, b) => byText(a.model, b.model),
  condition: (a, b) => byText(a.condition, b.condition),
};

// The devices in that order; equal ones keep the order they were found in.
export function ordered(devices: readonly Device[], order: ListOrder): Device[] {
  if (order === "found") return [...devices];
  return [...devices].sort(compare[order]);
}

// Whether two records of a device show the same: the records of a new answer are new objects, so a
// card or row is drawn again only when what it shows changed.
export function sameShown(a: Device, b: Device): boolean {
  return (
    a === b ||
    (a.serial === b.serial &&
      a.connected === b.connected &&
      a.model === b.model &&
      a.condition === b.condition &&
      a.softwareVersion === b.softwareVersion &&
      a.softwareVersionDisplay === b.softwareVersionDisplay &&
      a.addresses.join(", ") === b.addresses.join(", ") &&
      a.macs.join(", ") === b.macs.join(", "))
  );
}
