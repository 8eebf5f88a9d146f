import { useCallback, useSyncExternalStore } from "react";
import type { LogBuffer, LogState } from "./log-buffer";

// The buffer's state, drawn at most once per frame: a fast journal sends far more chunks than the
// screen can show. Read while drawing, as the ring it points to changes under it.
export function useFrameSnapshot(buffer: LogBuffer): LogState {
  const subscribe = useCallback(
    (changed: () => void) => {
      let frame = 0;
      const off = buffer.subscribe(() => {
        frame ||= requestAnimationFrame(() => {
          frame = 0;
          changed();
        });
      });
      return () => {
        off();
        cancelAnimationFrame(frame);
      };
    },
    [buffer],
  );
  return useSyncExternalStore(subscribe, buffer.snapshot);
}
