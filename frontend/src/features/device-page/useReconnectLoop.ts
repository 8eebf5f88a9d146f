import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useBridge } from "@/bridge/context";
import { keys } from "@/lib/queries";
import { failureMessage, withoutErrorPrefix } from "@/lib/text";

export const reconnectSeconds = 5;

export interface ReconnectLoop {
  attempting: boolean;
  lastError: string;
  retryNow: () => void;
}

// Connects while the page shows a device that is not connected; a failure waits and tries again.
// Any change of key, connected flag or retry counter drops the scheduled attempt and ignores the
// answer of the one under way before a new round starts.
export function useReconnectLoop(key: string, found: boolean, connected: boolean): ReconnectLoop {
  const bridge = useBridge();
  const client = useQueryClient();
  const [attempting, setAttempting] = useState(false);
  const [lastError, setLastError] = useState("");
  const [retries, setRetries] = useState(0);

  useEffect(() => {
    if (!found || connected) {
      setLastError("");
      setAttempting(false);
      return;
    }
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
        setLastError(withoutErrorPrefix(failureMessage(err)));
        timer = setTimeout(() => void attempt(), reconnectSeconds * 1000);
      }
      setAttempting(false);
    };
    void attempt();
    return () => {
      over = true;
      clearTimeout(timer);
    };
  }, [bridge, client, key, found, connected, retries]);

  return { attempting, lastError, retryNow: () => setRetries((n) => n + 1) };
}
