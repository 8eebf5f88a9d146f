import { useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { useBridge } from "@/bridge/context";
import { keys } from "@/lib/queries";
import { failureMessage } from "@/lib/text";

// The add-by-address dialog's state. It lives with the screen, so the typed address and the last
// error survive closing and reopening the dialog.
export function useAddByAddress() {
  const bridge = useBridge();
  const client = useQueryClient();
  const [open, setOpen] = useState(false);
  const [address, setAddress] = useState("");
  const [error, setError] = useState("");
  const [running, setRunning] = useState(false);
  const trimmed = address.trim();

  // Enter submits again while a call runs: the newest attempt alone says how it went, and the button
  // waits for every call.
  const attempts = useRef({ started: 0, running: 0 });

  const submit = async () => {
    if (trimmed === "") return;
    const mine = ++attempts.current.started;
    attempts.current.running++;
    setRunning(true);
    setError("");
    const newest = () => mine === attempts.current.started;
    try {
      await bridge.ConnectManual(trimmed);
      // The dialog closes on a list that already holds the device, whatever that read returned.
      await client.invalidateQueries({ queryKey: keys.devices });
      if (newest()) {
        setOpen(false);
        setAddress("");
      }
    } catch (err) {
      if (newest()) setError(failureMessage(err));
    } finally {
      setRunning(--attempts.current.running > 0);
    }
  };

  return { open, setOpen, address, setAddress, error, running, canSubmit: trimmed !== "", submit };
}
