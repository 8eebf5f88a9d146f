import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef } from "react";
import { useBridge } from "@/bridge/context";
import { keys } from "@/lib/queries";

// Once per appearance of the screen: connect to the device under the well-known name and start a
// fresh scan, side by side. Failures of both are dropped by the bridge.
export function useOnAppear(): void {
  const bridge = useBridge();
  const client = useQueryClient();
  // Development mode runs an effect twice on the same mount; the screen still appears once.
  const done = useRef(false);
  useEffect(() => {
    if (done.current) return;
    done.current = true;
    void bridge.AutoConnect().then((device) => {
      if (device !== undefined) void client.invalidateQueries({ queryKey: keys.devices });
    });
    void bridge.StartScan();
  }, [bridge, client]);
}
