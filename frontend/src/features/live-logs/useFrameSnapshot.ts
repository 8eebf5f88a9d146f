import { useEffect, useState } from "react";
import type { LogBuffer, LogState } from "./log-buffer";

// The buffer's state, drawn at most once per frame: a fast journal sends far more chunks than the
// screen can show.
export function useFrameSnapshot(buffer: LogBuffer): LogState {
  const [state, setState] = useState(buffer.snapshot);
  useEffect(() => {
    let frame = 0;
    const off = buffer.subscribe(() => {
      frame ||= requestAnimationFrame(() => {
        frame = 0;
        setState(buffer.snapshot());
      });
    });
    return () => {
      off();
      cancelAnimationFrame(frame);
    };
  }, [buffer]);
  return state;
}
