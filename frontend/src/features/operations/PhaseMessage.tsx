import { CircleHelpIcon } from "lucide-react";
import type { OperationState } from "@/bridge/types";
import { Alert, AlertDescription, AlertTitle } from "@/components/ui/alert";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { outcomeOf } from "@/lib/operation";

const rebootWaitText = "Reboot initiated, the device is offline, waiting for it to come back...";
const factoryResetText = "Factory reset finished and the device is rebooting.";

function successText(state: OperationState): string {
  const base =
    state.kind === "reboot" ? "Device rebooted and is back online." : state.factoryReset ? factoryResetText : "Recovery finished.";
  return state.addressMoved ? `${base} Its address changed to ${state.address}.` : base;
}

export function PhaseMessage({ state, onStopWaiting }: { state: OperationState; onStopWaiting: () => void }) {
  if (state.phase === "rebooting") {
    return (
      <Alert>
        <Spinner />
        <AlertTitle className="font-normal">{state.kind === "reboot" ? rebootWaitText : factoryResetText}</AlertTitle>
        <AlertDescription className="mt-2">
          <Button variant="outline" size="sm" onClick={onStopWaiting}>
            Stop waiting
          </Button>
        </AlertDescription>
      </Alert>
    );
  }
  switch (outcomeOf(state)) {
    case undefined:
      return null;
    case "succeeded":
      return <p className="text-muted-foreground">{successText(state)}</p>;
    case "unverified":
      return (
        <Alert>
          <CircleHelpIcon />
          <AlertTitle>The result is unknown.</AlertTitle>
          <AlertDescription>{state.reason}</AlertDescription>
        </Alert>
      );
    case "cancelled":
      return <p className="text-muted-foreground">Stopped watching this device. It may still be working on its own — check it.</p>;
    default:
      return <p className="text-destructive">{state.reason || "The operation failed."}</p>;
  }
}
