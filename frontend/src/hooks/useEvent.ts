import { useEffect, useRef } from "react";
import { useBridge } from "@/bridge/context";
import type { EventHandler } from "@/bridge/transport";

// Listens to an event while the component is mounted; no name, no subscription (a session's events
// before the session exists). A new handler on each render does not subscribe again.
export function useEvent(name: string | undefined, handler: EventHandler): void {
  const bridge = useBridge();
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    if (name === undefined) return;
    return bridge.subscribe(name, (...payload) => latest.current(...payload));
  }, [bridge, name]);
}
