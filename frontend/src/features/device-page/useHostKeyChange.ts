import { useEffect, useState } from "react";
import { useBridge } from "@/bridge/context";
import type { HostKeyChange } from "@/bridge/types";

// The connector's refusal of a changed key; its fingerprints are read from the core, not from the text.
const changedKey = /^host key of \S+ has changed/;

// The changed host key behind the last failed connect attempt, if that is why it failed.
export function useHostKeyChange(key: string, lastConnectError: string): HostKeyChange | undefined {
  const bridge = useBridge();
  const [change, setChange] = useState<HostKeyChange>();
  const changed = changedKey.test(lastConnectError);
  useEffect(() => {
    setChange(undefined);
    if (!changed) return;
    let over = false;
    bridge.HostKeyChange(key).then(
      (c) => !over && setChange(c ?? undefined),
      () => {},
    );
    return () => {
      over = true;
    };
  }, [bridge, key, changed, lastConnectError]);
  return change;
}
