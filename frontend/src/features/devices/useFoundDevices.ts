import { useQueryClient } from "@tanstack/react-query";
import { useMemo } from "react";
import { events } from "@/bridge/events";
import { deviceKey, type Device } from "@/bridge/types";
import { useEvent } from "@/hooks/useEvent";
import { oncePerFrame } from "@/lib/once";
import { keys } from "@/lib/queries";

// Each announced device joins the list by the next frame, where it was or at the end: while
// announcements come faster than the list is read, every read is overtaken, and the list still fills
// as the scan goes. The read after the last announcement brings the core's own list. The
// announcements of one frame join it together, in one pass over the list.
export function useFoundDevices(): void {
  const client = useQueryClient();
  const found = useMemo(() => {
    const pending = new Map<string, Device>();
    const join = oncePerFrame(() => {
      const arrived = [...pending.values()];
      pending.clear();
      client.setQueryData<Device[]>(keys.devices, (list) => (list === undefined ? undefined : upsert(list, arrived)));
    });
    return (device: Device) => {
      pending.set(deviceKey(device), device);
      join();
    };
  }, [client]);
  useEvent(events.scanDeviceFound, (device) => found(device as Device));
}

function upsert(list: Device[], arrived: Device[]): Device[] {
  const fresh = new Map(arrived.map((device) => [deviceKey(device), device]));
  const next = list.map((device) => {
    const key = deviceKey(device);
    const update = fresh.get(key);
    if (update === undefined) return device;
    fresh.delete(key);
    return merged(device, update);
  });
  return [...next, ...fresh.values()];
}

// A sighting is what one probe saw: it joins a listed record as the core merges it, so that until the
// next read the card keeps what only the core knew (every address, "Connected").
function merged(listed: Device, seen: Device): Device {
  const union = (a: string[], b: string[]) => [...new Set([...a, ...b].filter((text) => text !== ""))];
  return {
    ...listed,
    addresses: union(listed.addresses, seen.addresses),
    macs: union(listed.macs, seen.macs),
    model: seen.model || listed.model,
    serial: seen.serial || listed.serial,
    version: seen.version || listed.version,
    branch: seen.branch || listed.branch,
    ...(seen.softwareVersion && {
      softwareVersion: seen.softwareVersion,
      softwareVersionDisplay: seen.softwareVersionDisplay,
    }),
    condition: seen.condition,
  };
}
