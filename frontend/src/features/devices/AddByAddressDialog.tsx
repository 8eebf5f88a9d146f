import { PlusIcon } from "lucide-react";
import { memo } from "react";
import { Button } from "@/components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  DialogTrigger,
} from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { LiveRegion } from "@/components/LiveRegion";
import { Label } from "@/components/ui/label";
import { useAddByAddress } from "./useAddByAddress";

const fieldId = "add-by-address";
const errorId = "add-by-address-error";

// Connects to a device that discovery missed. The core probes whatever text it is given, so the
// field's form is not checked here.
export const AddByAddressDialog = memo(function AddByAddressDialog() {
  const { open, setOpen, address, setAddress, error, running, canSubmit, submit } = useAddByAddress();
  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <DialogTrigger asChild>
        <Button variant="outline">
          <PlusIcon />
          Add by address
        </Button>
      </DialogTrigger>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Connect to a device</DialogTitle>
          <DialogDescription>
            Enter the IP address or hostname of a Velorin device that automatic discovery missed.
          </DialogDescription>
        </DialogHeader>
        <div className="grid gap-2">
          <Label htmlFor={fieldId}>Address</Label>
          <Input
            id={fieldId}
            value={address}
            placeholder="192.168.1.42"
            autoComplete="off"
            aria-invalid={error !== "" || undefined}
            aria-describedby={error ? errorId : undefined}
            onChange={(e) => setAddress(e.target.value)}
            onKeyDown={(e) => {
              // Enter submits also while a call runs; the button does not.
              if (e.key === "Enter") {
                e.preventDefault();
                void submit();
              }
            }}
          />
          <LiveRegion role="alert">
            {error && (
              <p id={errorId} className="text-sm text-destructive">
                {error}
              </p>
            )}
          </LiveRegion>
        </div>
        <DialogFooter>
          <Button disabled={running || !canSubmit} onClick={() => void submit()}>
            {running ? "Connecting…" : "Connect"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
});
