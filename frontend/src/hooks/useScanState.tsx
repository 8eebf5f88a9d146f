import { createContext, useContext, useState, useSyncExternalStore, type ReactNode } from "react";
import { useBridge } from "@/bridge/context";
import { events } from "@/bridge/events";
import { streamResumed } from "@/bridge/transport";
import { deviceFound, noScan, scanDone, scanResumed, scanStarted, type ScanState } from "@/lib/scan-state";
import { useEvent } from "./useEvent";

// The state lives in a store that the context hands out once: a scan announces hundreds of devices,
// and a context value that changed with each would make React search the whole page, every card
// included, for the few components that read it.
interface ScanStateStore {
  get: () => ScanState;
  subscribe: (changed: () => void) => () => void;
  update: (next: (state: ScanState) => ScanState) => void;
}

function createScanStateStore(): ScanStateStore {
  let state = noScan;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    subscribe: (changed) => {
      listeners.add(changed);
      return () => listeners.delete(changed);
    },
    update: (next) => {
      const updated = next(state);
      if (updated === state) return;
      state = updated;
      for (const changed of listeners) changed();
    },
  };
}

const ScanStateContext = createContext<ScanStateStore | undefined>(undefined);

// Follows the core's scans for as long as the page lives: a scan started while the list was not on
// screen still ends with its own "scan:done", and the list and the rediscovery follower both see it.
export function ScanStateProvider({ children }: { children: ReactNode }) {
  const bridge = useBridge();
  const [store] = useState(createScanStateStore);
  useEvent(events.scanStarted, () => store.update(scanStarted));
  useEvent(events.scanDeviceFound, (device) => store.update((s) => deviceFound(s, device)));
  useEvent(events.scanDone, (count) => store.update((s) => scanDone(s, count)));
  // A scan event that comes while the core is asked is newer than its answer.
  useEvent(streamResumed, () => {
    const asked = store.get();
    bridge.ScanReport().then(
      (report) => store.update((s) => (s === asked ? scanResumed(s, report.state === "running") : s)),
      () => undefined,
    );
  });
  return <ScanStateContext.Provider value={store}>{children}</ScanStateContext.Provider>;
}

export function useScanState(): ScanState & { scanning: boolean } {
  const store = useContext(ScanStateContext);
  if (!store) throw new Error("ScanStateProvider is not mounted");
  const state = useSyncExternalStore(store.subscribe, store.get);
  return { ...state, scanning: state.running > 0 };
}
