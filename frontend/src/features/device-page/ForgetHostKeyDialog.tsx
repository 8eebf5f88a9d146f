import type { HostKeyChange } from "@/bridge/types";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";

interface Props {
  change: HostKeyChange | undefined;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onForget: () => void;
}

export function ForgetHostKeyDialog({ change, open, onOpenChange, onForget }: Props) {
  return (
    <Dialog open={open && change !== undefined} onOpenChange={onOpenChange}>
      {change && (
        <DialogContent>
          <DialogHeader>
            <DialogTitle>Forget the recorded key?</DialogTitle>
            <DialogDescription>
              {`Fixdesk will forget the key recorded for ${change.address} and trust the key the device presents on the next connection (${change.presented}). Do this only if you know why the key changed.`}
            </DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="ghost" onClick={() => onOpenChange(false)}>
              Cancel
            </Button>
            <Button variant="destructive" onClick={onForget}>
              Forget key and reconnect
            </Button>
          </DialogFooter>
        </DialogContent>
      )}
    </Dialog>
  );
}
