import { createContext, useContext, useState, type ReactNode } from "react";
import { events } from "@/bridge/events";
import { deviceFound, noScan, scanDone, scanStarted, type ScanState } from "@/lib/scan-state";
import { useEvent } from "./useEvent";

const ScanStateContext = createContext<ScanState | undefined>(undefined);

// Follows the core's scans for as long as the page lives: a scan started while the list was not on
// screen still ends with its own "scan:done", and the list and the rediscovery follower both see it.
export function ScanStateProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState(noScan);
  useEvent(events.scanStarted, () => setState(scanStarted));
  useEvent(events.scanDeviceFound, (device) => setState((s) => deviceFound(s, device)));
  useEvent(events.scanDone, (count) => setState((s) => scanDone(s, count)));
  return <ScanStateContext.Provider value={state}>{children}</ScanStateContext.Provider>;
}

export function useScanState(): ScanState & { scanning: boolean } {
  const state = useContext(ScanStateContext);
  if (!state) throw new Error("ScanStateProvider is not mounted");
  return { ...state, scanning: state.running > 0 };
}
