import { useQueryClient, type QueryKey } from "@tanstack/react-query";
import { useEffect } from "react";
import { useBridge } from "@/bridge/context";
import { oncePerTask } from "@/lib/once";

// Marks the given cache entries invalid on the given events while the component is mounted: once for
// the events that arrive together, so a burst starts one read, not one per event.
export function useInvalidateOn(eventNames: readonly string[], entries: readonly QueryKey[]): void {
  const bridge = useBridge();
  const client = useQueryClient();
  // Lists written in place are new on every render; subscribe again only when their content changes.
  const what = JSON.stringify([eventNames, entries]);
  useEffect(() => {
    const [names, keys] = JSON.parse(what) as [string[], QueryKey[]];
    const invalidate = oncePerTask(() => keys.forEach((queryKey) => void client.invalidateQueries({ queryKey })));
    const offs = names.map((name) => bridge.subscribe(name, invalidate));
    return () => offs.forEach((off) => off());
  }, [bridge, client, what]);
}
