import { useQueryClient } from "@tanstack/react-query";
import { events } from "@/bridge/events";
import { deviceKey, type Device } from "@/bridge/types";
import { useEvent } from "@/hooks/useEvent";
import { keys } from "@/lib/queries";

// Each announced device joins the list at once, where it was or at the end: while announcements come
// faster than the list is read, every read is overtaken, and the list still fills as the scan goes.
// The read after the last announcement brings the core's own list.
export function useFoundDevices(): void {
  const client = useQueryClient();
  useEvent(events.scanDeviceFound, (found) => {
    const device = found as Device;
    const key = deviceKey(device);
    client.setQueryData<Device[]>(keys.devices, (list) => {
      if (list === undefined) return undefined;
      const at = list.findIndex((d) => deviceKey(d) === key);
      return at < 0 ? [...list, device] : list.map((d, i) => (i === at ? device : d));
    });
  });
}
