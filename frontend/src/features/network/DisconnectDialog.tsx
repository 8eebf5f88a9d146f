import { TriangleAlertIcon } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";

// Asked only when leaving the network cuts this PC off from the device.
export function DisconnectDialog({
  code,
  cutOff,
  open,
  onOpenChange,
  onDisconnect,
}: {
  code: string;
  cutOff: string;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onDisconnect: () => void;
}) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle className="flex items-center gap-1">
            <TriangleAlertIcon className="size-5 shrink-0 text-warning" />
            {`Disconnect ${code}?`}
          </DialogTitle>
          <DialogDescription>{cutOff}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="ghost" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button variant="destructive" onClick={onDisconnect}>
            Disconnect anyway
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
