import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useBridge } from "@/bridge/context";
import type { HostKeyChange } from "@/bridge/types";
import { keys } from "@/lib/queries";
import { failureText } from "@/lib/text";
import { useHostKeyChange } from "./useHostKeyChange";

export const reconnectSeconds = 5;

export interface ReconnectLoop {
  attempting: boolean;
  lastError: string;
  // The device presents another key than the one recorded: no attempt is made until the user has
  // decided (forgetting the key retries at once).
  hostKeyChange: HostKeyChange | undefined;
  retryNow: () => void;
}

// Connects while the page shows a device that is not connected; a failure waits and tries again.
// Any change of key, connected flag, pause or retry counter drops the scheduled attempt and ignores
// the answer of the one under way before a new round starts.
export function useReconnectLoop(key: string, found: boolean, connected: boolean): ReconnectLoop {
  const bridge = useBridge();
  const client = useQueryClient();
  const [attempting, setAttempting] = useState(false);
  const [lastError, setLastError] = useState("");
  const [retries, setRetries] = useState(0);
  const hostKeyChange = useHostKeyChange(key, connected ? "" : lastError);
  const paused = hostKeyChange !== undefined;

  useEffect(() => {
    if (!found || connected) {
      setLastError("");
      setAttempting(false);
      return;
    }
    if (paused) return;
    let over = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const attempt = async () => {
      setAttempting(true);
      try {
        await bridge.Connect(key);
        if (over) return;
        setLastError("");
        void client.invalidateQueries({ queryKey: keys.devices });
      } catch (err) {
        if (over) return;
        setLastError(failureText(err));
        timer = setTimeout(() => void attempt(), reconnectSeconds * 1000);
      }
      setAttempting(false);
    };
    void attempt();
    return () => {
      over = true;
      clearTimeout(timer);
    };
  }, [bridge, client, key, found, connected, paused, retries]);

  const retryNow = () => {
    // The last failure goes with it, and so does a pause for a changed key.
    setLastError("");
    setRetries((n) => n + 1);
  };
  return { attempting, lastError, hostKeyChange, retryNow };
}
