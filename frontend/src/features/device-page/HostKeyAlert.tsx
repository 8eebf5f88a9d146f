import { ShieldAlertIcon } from "lucide-react";
import { useState } from "react";
import { useBridge } from "@/bridge/context";
import type { HostKeyChange } from "@/bridge/types";
import { LiveRegion } from "@/components/LiveRegion";
import { Alert, AlertDescription, AlertTitle } from "@/components/ui/alert";
import { Button } from "@/components/ui/button";
import { failureText } from "@/lib/text";
import { ForgetHostKeyDialog } from "./ForgetHostKeyDialog";

interface Props {
  deviceKey: string;
  change: HostKeyChange;
  // This program ran a factory-reset recovery on the device, which gives it a new key.
  newKeyExpected: boolean;
  // Called after the old key is forgotten, to connect again at once.
  onForgotten: () => void;
}

// Never forgets on its own: a changed key may also mean that someone else answers at the address.
export function HostKeyAlert({ deviceKey, change, newKeyExpected, onForgotten }: Props) {
  const bridge = useBridge();
  const [confirming, setConfirming] = useState(false);
  const [error, setError] = useState("");
  const forget = async () => {
    setConfirming(false);
    setError("");
    try {
      await bridge.ForgetHostKey(deviceKey);
      onForgotten();
    } catch (err) {
      setError(failureText(err));
    }
  };
  return (
    <Alert variant="destructive">
      <ShieldAlertIcon />
      {/* The news in one line; the rest is there to be read. */}
      <AlertTitle role="alert">The device's SSH key has changed</AlertTitle>
      <AlertDescription className="flex flex-col gap-2 text-foreground">
        <p>
          {`The device at ${change.address} identifies itself with a different key than the one this PC recorded. That happens when the device was reinstalled or its address now belongs to another device; it can also mean that someone else answers in its place. Fixdesk will not connect until you decide.`}
        </p>
        {newKeyExpected && (
          <p>This program ran a factory-reset recovery on this device, so a new key is expected.</p>
        )}
        <dl className="grid grid-cols-[auto_1fr] gap-x-3 font-mono text-xs break-all">
          <dt>Recorded key</dt>
          <dd>{change.recorded}</dd>
          <dt>Presented key</dt>
          <dd>{change.presented}</dd>
        </dl>
        <Button variant="outline" size="sm" className="self-start" onClick={() => setConfirming(true)}>
          Forget the old key…
        </Button>
        <LiveRegion role="alert">{error && <p className="text-destructive">Could not forget the key: {error}</p>}</LiveRegion>
      </AlertDescription>
      <ForgetHostKeyDialog change={change} open={confirming} onOpenChange={setConfirming} onForget={() => void forget()} />
    </Alert>
  );
}
