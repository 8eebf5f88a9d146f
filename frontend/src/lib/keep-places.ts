import { replaceEqualDeep } from "@tanstack/react-query";
import { deviceKey, type Device } from "@/bridge/types";

// A new answer of the device list keeps the places the listed devices had (new ones join at the end,
// in the answer's order) and the records of devices that did not change: nothing moves under the
// pointer, and only what changed is drawn again.
export function keepPlaces(previous: Device[] | undefined, next: Device[]): Device[] {
  if (previous === undefined) return next;
  const place = new Map<string, number>();
  previous.forEach((device, index) => {
    const key = deviceKey(device);
    if (!place.has(key)) place.set(key, index);
  });
  const at = (device: Device) => place.get(deviceKey(device)) ?? previous.length;
  // Stable: new devices, and records sharing a key, keep the answer's order.
  const placed = [...next].sort((a, b) => at(a) - at(b));
  return replaceEqualDeep(previous, placed);
}
