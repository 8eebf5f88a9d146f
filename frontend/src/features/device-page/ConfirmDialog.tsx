import { TriangleAlertIcon } from "lucide-react";
import type { RefObject } from "react";
import type { Device } from "@/bridge/types";
import { Alert, AlertDescription, AlertTitle } from "@/components/ui/alert";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { DeviceBox } from "./DeviceBox";
import { confirmDescription, type Pending } from "./pending";

interface Props {
  pending: Pending | undefined;
  device: Device | undefined;
  // Any way of closing but the action button drops the pending confirmation.
  onDrop: () => void;
  onConfirm: (pending: Pending) => void;
  // The button that began the way here, maybe through the recover dialog.
  opener: RefObject<HTMLButtonElement | null>;
}

export function ConfirmDialog({ pending, device, onDrop, onConfirm, opener }: Props) {
  const recover = pending?.kind === "recover";
  return (
    <Dialog open={pending !== undefined} onOpenChange={(open) => !open && onDrop()}>
      {pending && (
        <DialogContent fallbackFocus={() => [opener.current]}>
          <DialogHeader>
            <DialogTitle>{recover ? "Recover device" : "Reboot device"}</DialogTitle>
            <DialogDescription>{confirmDescription(pending)}</DialogDescription>
          </DialogHeader>
          <DeviceBox device={device} />
          {pending.kind === "recover" && pending.factoryReset && (
            <Alert variant="destructive">
              <TriangleAlertIcon />
              <AlertTitle>Deletes all user data on this device.</AlertTitle>
              <AlertDescription>
                It also resets network configuration. A device with a static IP will come back on DHCP and may have a
                different address afterwards.
              </AlertDescription>
            </Alert>
          )}
          <DialogFooter>
            <Button variant="ghost" onClick={onDrop}>
              Cancel
            </Button>
            <Button variant="destructive" disabled={!device} onClick={() => onConfirm(pending)}>
              {recover ? "Start recovery" : "Reboot"}
            </Button>
          </DialogFooter>
        </DialogContent>
      )}
    </Dialog>
  );
}
