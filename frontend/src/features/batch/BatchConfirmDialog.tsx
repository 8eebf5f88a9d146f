import { TriangleAlertIcon } from "lucide-react";
import { useState } from "react";
import { useBridge } from "@/bridge/context";
import { Alert, AlertTitle } from "@/components/ui/alert";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { RadioGroup, RadioGroupItem } from "@/components/ui/radio-group";
import { Switch } from "@/components/ui/switch";
import { LiveRegion } from "@/components/LiveRegion";
import { useServiceMode } from "@/features/service-mode";
import { branchOnOffer, mainBranch, offeredBranches } from "@/lib/branches";
import { failureText } from "@/lib/text";
import type { BatchKind } from "./batch";
import { useBatch } from "./BatchProvider";

const titles: Record<BatchKind, (n: number) => string> = {
  reboot: (n) => `Reboot ${n} devices?`,
  recover: (n) => `Recover ${n} devices?`,
  logs: (n) => `Download the logs of ${n} devices?`,
};
const actions: Record<BatchKind, (n: number) => string> = {
  reboot: (n) => `Reboot ${n} devices`,
  recover: (n) => `Recover ${n} devices`,
  logs: () => "Choose a folder and download",
};

// One confirmation for the whole batch, naming every device. A factory reset of several devices
// asks for their number, typed. Its choices last one opening: the caller gives each opening a key.
export function BatchConfirmDialog({
  kind,
  keys,
  onClose,
}: {
  kind: BatchKind | undefined;
  keys: string[];
  onClose: (started: boolean) => void;
}) {
  const { begin } = useBatch();
  const bridge = useBridge();
  const { unlocked } = useServiceMode();
  const [chosenBranch, setBranch] = useState(mainBranch);
  const branch = branchOnOffer(chosenBranch, unlocked);
  const [factoryReset, setFactoryReset] = useState(false);
  const [typed, setTyped] = useState("");
  const [error, setError] = useState("");
  const [choosing, setChoosing] = useState(false);
  const n = keys.length;
  const resetting = kind === "recover" && factoryReset;
  const confirmed = !resetting || typed.trim() === String(n);

  const start = async () => {
    if (!kind || !confirmed) return;
    if (kind === "logs") {
      setChoosing(true);
      setError("");
      try {
        if ((await bridge.ChooseLogsFolder()) === "") return;
      } catch (err) {
        setError(failureText(err));
        return;
      } finally {
        setChoosing(false);
      }
    }
    begin(kind, keys, branch, resetting);
    onClose(true);
  };

  return (
    <Dialog open={kind !== undefined} onOpenChange={(open) => !open && onClose(false)}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{kind ? titles[kind](n) : ""}</DialogTitle>
          <DialogDescription>
            {kind === "logs"
              ? "Each device's log bundle is saved in one folder, under its own name."
              : "Each device is worked on by itself: one that fails does not stop the others."}
          </DialogDescription>
        </DialogHeader>
        <ul aria-label="Devices" className="max-h-40 overflow-y-auto rounded-[10px] border border-border p-2 text-sm">
          {keys.map((key) => (
            <li key={key}>{key}</li>
          ))}
        </ul>
        {kind === "recover" && (
          <>
            <RadioGroup aria-label="Software version" className="gap-2" value={branch} onValueChange={setBranch}>
              {offeredBranches(unlocked).map((b) => (
                <div key={b.value} className="flex items-center gap-2">
                  <RadioGroupItem id={`batch-branch-${b.value}`} value={b.value} />
                  <Label htmlFor={`batch-branch-${b.value}`}>{b.label}</Label>
                </div>
              ))}
            </RadioGroup>
            <div className="flex items-center justify-between gap-4 rounded-[10px] border border-border p-3">
              <Label htmlFor="batch-factory-reset">Factory Reset</Label>
              <Switch id="batch-factory-reset" checked={factoryReset} onCheckedChange={setFactoryReset} />
            </div>
          </>
        )}
        {resetting && (
          <Alert>
            <TriangleAlertIcon />
            <AlertTitle className="font-normal">
              <Label htmlFor="batch-confirm-count" className="font-normal">
                {`Deletes all user data on ${n} devices. Type ${n} to confirm.`}
              </Label>
              <Input
                id="batch-confirm-count"
                className="mt-2 w-24"
                inputMode="numeric"
                autoComplete="off"
                value={typed}
                onChange={(e) => setTyped(e.target.value)}
              />
            </AlertTitle>
          </Alert>
        )}
        <LiveRegion role="alert">{error && <p className="text-sm text-destructive">{error}</p>}</LiveRegion>
        <DialogFooter>
          <Button variant="ghost" onClick={() => onClose(false)}>
            Cancel
          </Button>
          <Button
            variant={kind === "logs" ? "default" : "destructive"}
            disabled={!confirmed || choosing}
            onClick={() => void start()}
          >
            {kind ? actions[kind](n) : ""}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
