import { useState } from "react";
import { useBridge } from "@/bridge/context";
import { failureText } from "@/lib/text";

// The page's log bundle state: it survives switching tabs but not leaving the page, and a result
// that arrives after the page is gone is not shown (the component's state is gone with it).
export function useLogBundle(key: string) {
  const bridge = useBridge();
  const [running, setRunning] = useState(false);
  const [saved, setSaved] = useState("");
  const [error, setError] = useState("");
  const download = async () => {
    setRunning(true);
    setSaved("");
    setError("");
    try {
      const path = await bridge.DownloadDeviceLogs(key);
      if (path) setSaved(`Logs saved to ${path}`);
    } catch (err) {
      setError(failureText(err));
    }
    setRunning(false);
  };
  return { running, saved, error, download: () => void download() };
}

export type LogBundle = ReturnType<typeof useLogBundle>;
