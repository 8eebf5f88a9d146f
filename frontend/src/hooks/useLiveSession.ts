import { useEffect, useRef } from "react";
import { openLiveSession, type LiveSessionCalls } from "./live-session";

// One live session for as long as the component shows the device: opened when it mounts, closed
// when it goes, also when the id arrives late. The calls are read when the session opens. A new
// generation replaces the session with a new one (a reconnect).
export function useLiveSession(deviceKey: string, calls: LiveSessionCalls, generation = 0): void {
  const latest = useRef(calls);
  useEffect(() => {
    latest.current = calls;
  });
  useEffect(() => openLiveSession(latest.current), [deviceKey, generation]);
}
