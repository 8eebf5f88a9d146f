import { useState } from "react";
import { events } from "@/bridge/events";
import { useEvent } from "@/hooks/useEvent";
import { deviceFound, notScanning, scanDone, scanStarted, type ScanProgress } from "./scan-progress";

// Follows the core's scan events while the scan control is shown; every appearance starts idle.
export function useScanProgress(): ScanProgress {
  const [progress, setProgress] = useState(notScanning);
  useEvent(events.scanStarted, () => setProgress(scanStarted()));
  useEvent(events.scanDeviceFound, (device) => setProgress((p) => deviceFound(p, device)));
  useEvent(events.scanDone, (count) => setProgress((p) => scanDone(p, count)));
  return progress;
}
