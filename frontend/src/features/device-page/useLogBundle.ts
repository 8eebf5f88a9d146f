import { useState } from "react";
import { useBridge } from "@/bridge/context";
import { askToNotify, notifyEnd } from "@/lib/notify";
import { failureText } from "@/lib/text";

// The page's log bundle state: it survives switching tabs but not leaving the page, and a result
// that arrives after the page is gone is not shown (the component's state is gone with it).
export function useLogBundle(key: string) {
  const bridge = useBridge();
  const [startedAt, setStartedAt] = useState<number | undefined>();
  const running = startedAt !== undefined;
  const [saved, setSaved] = useState("");
  const [error, setError] = useState("");
  const download = async () => {
    const started = Date.now();
    askToNotify();
    setStartedAt(started);
    setSaved("");
    setError("");
    try {
      const path = await bridge.DownloadDeviceLogs(key);
      if (path) setSaved(`Logs saved to ${path}`);
      if (path) notifyEnd(`${key}: logs saved`, path, started);
    } catch (err) {
      setError(failureText(err));
      notifyEnd(`${key}: logs not saved`, failureText(err), started);
    }
    setStartedAt(undefined);
  };
  return { running, startedAt, saved, error, download: () => void download() };
}

export type LogBundle = ReturnType<typeof useLogBundle>;
