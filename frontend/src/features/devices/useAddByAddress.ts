import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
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

  const submit = async () => {
    if (trimmed === "") return;
    setRunning(true);
    setError("");
    try {
      await bridge.ConnectManual(trimmed);
      // The dialog closes on a list that already holds the device, whatever that read returned.
      await client.invalidateQueries({ queryKey: keys.devices });
      setOpen(false);
      setAddress("");
    } catch (err) {
      setError(failureMessage(err));
    } finally {
      setRunning(false);
    }
  };

  return { open, setOpen, address, setAddress, error, running, canSubmit: trimmed !== "", submit };
}
