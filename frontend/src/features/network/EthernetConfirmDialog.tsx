import { TriangleAlertIcon } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { CutOffAlert } from "./CutOffAlert";
import type { EthernetForm } from "./form";

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  code: string;
  form: EthernetForm;
  // What the change costs this PC's way to the device; empty when nothing.
  cutOff: string;
  onApply: () => void;
}

export function EthernetConfirmDialog({ open, onOpenChange, code, form, cutOff, onApply }: Props) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle className="flex items-center gap-1.5">
            <TriangleAlertIcon className="size-5 shrink-0 text-warning" />
            {` Change ${code} network?`}
          </DialogTitle>
          <DialogDescription>
            {"Applying this restarts the interface. Your connection to the device will drop and it may come back on a "}
            <b>different address</b>
            {form.mode === "static" ? ` (${form.ip.trim()})` : " assigned by DHCP"}
            {
              ". The app will rescan to find it again. If the new address is on a subnet you can't reach, you may lose access to the device."
            }
          </DialogDescription>
        </DialogHeader>
        <CutOffAlert text={cutOff} />
        <DialogFooter>
          <Button variant="ghost" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button variant="destructive" onClick={onApply}>
            Apply &amp; rediscover
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
