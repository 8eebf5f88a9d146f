import { deviceKey, type Device } from "@/bridge/types";

// The core's scans as the page has followed them: how many run, how many devices the newest one
// found, and which device keys it has seen since it started.
export interface ScanState {
  // Scans started and not yet ended. A new scan is announced before the end of the one it replaced,
  // and the events do not say which scan they belong to: only the end of the last one ends scanning.
  running: number;
  // How often the last running scan has ended.
  rounds: number;
  found: number;
  seen: ReadonlySet<string>;
}

export const noScan: ScanState = { running: 0, rounds: 0, found: 0, seen: new Set() };

export function scanStarted(state: ScanState): ScanState {
  return { ...state, running: state.running + 1, found: 0, seen: new Set() };
}

// The same device announced twice counts once; an announcement without a key counts not at all.
export function deviceFound(state: ScanState, payload: unknown): ScanState {
  const key = keyOf(payload);
  if (key === "" || state.seen.has(key)) return state;
  const seen = new Set(state.seen).add(key);
  return { ...state, seen, found: seen.size };
}

// The end of a replaced scan changes nothing but the count of those running. At the last end the
// core's own count wins when it sends one; otherwise the count of keys seen stands.
export function scanDone(state: ScanState, payload: unknown): ScanState {
  if (state.running > 1) return { ...state, running: state.running - 1 };
  return {
    ...state,
    running: 0,
    rounds: state.rounds + 1,
    found: typeof payload === "number" ? payload : state.found,
  };
}

// After events were lost: the core's word on whether its latest scan runs. A scan that ended unseen
// ends as its "scan:done" would have ended it; one that started unseen runs alone.
export function scanResumed(state: ScanState, running: boolean): ScanState {
  if (running) return state.running > 0 ? { ...state, running: 1 } : scanStarted(state);
  return state.running > 0 ? scanDone({ ...state, running: 1 }, undefined) : state;
}

function keyOf(payload: unknown): string {
  if (typeof payload !== "object" || payload === null) return "";
  const { serial, addresses } = payload as Partial<Device>;
  return deviceKey({
    serial: typeof serial === "string" ? serial : "",
    addresses: Array.isArray(addresses) ? addresses.filter((a) => typeof a === "string") : [],
  });
}
