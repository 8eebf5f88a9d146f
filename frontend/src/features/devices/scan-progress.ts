import { deviceKey, type Device } from "@/bridge/types";

// The scan control's own view of a scan: whether one runs, how many devices it found, and which
// device keys it has seen since it started.
export interface ScanProgress {
  scanning: boolean;
  // A scan ended while the control was shown, so its details are worth a look.
  ended: boolean;
  found: number;
  seen: ReadonlySet<string>;
}

export const notScanning: ScanProgress = { scanning: false, ended: false, found: 0, seen: new Set() };

export function scanStarted(): ScanProgress {
  return { scanning: true, ended: false, found: 0, seen: new Set() };
}

// The same device announced twice counts once; an announcement without a key counts not at all.
export function deviceFound(progress: ScanProgress, payload: unknown): ScanProgress {
  const key = keyOf(payload);
  if (key === "" || progress.seen.has(key)) return progress;
  const seen = new Set(progress.seen).add(key);
  return { ...progress, seen, found: seen.size };
}

// The core's own count wins when it sends one; otherwise the count of keys seen stands.
export function scanDone(progress: ScanProgress, payload: unknown): ScanProgress {
  return { ...progress, scanning: false, ended: true, found: typeof payload === "number" ? payload : progress.found };
}

function keyOf(payload: unknown): string {
  if (typeof payload !== "object" || payload === null) return "";
  const { serial, addresses } = payload as Partial<Device>;
  return deviceKey({
    serial: typeof serial === "string" ? serial : "",
    addresses: Array.isArray(addresses) ? addresses.filter((a) => typeof a === "string") : [],
  });
}
