import { useEffect, useRef } from "react";
import { openLiveSession, type LiveSessionSpec } from "./live-session";

// One live session for as long as the component shows the device: opened when it mounts, closed
// when it goes, also when the id arrives late. The spec is read when the session opens.
export function useLiveSession(deviceKey: string, spec: LiveSessionSpec): void {
  const latest = useRef(spec);
  useEffect(() => {
    latest.current = spec;
  });
  useEffect(() => openLiveSession(latest.current), [deviceKey]);
}
