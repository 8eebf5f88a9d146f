import { TriangleAlertIcon } from "lucide-react";
import type { RecoverChoice } from "@/features/operations";
import { useServiceMode } from "@/features/service-mode";
import { Alert, AlertTitle } from "@/components/ui/alert";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Label } from "@/components/ui/label";
import { RadioGroup, RadioGroupItem } from "@/components/ui/radio-group";
import { Switch } from "@/components/ui/switch";
import { mainBranch, offeredBranches } from "@/lib/branches";

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  // Kept by the page, so that the dialog reopens with the last choice.
  choice: RecoverChoice;
  onChoiceChange: (choice: RecoverChoice) => void;
  onContinue: () => void;
}

export function RecoverDialog({ open, onOpenChange, choice, onChoiceChange, onContinue }: Props) {
  const { unlocked } = useServiceMode();
  const offered = offeredBranches(unlocked);
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>Recover device</DialogTitle>
          <DialogDescription>Choose the software version to recover to.</DialogDescription>
        </DialogHeader>
        <RadioGroup
          className="gap-2"
          value={choice.branch}
          onValueChange={(branch) => onChoiceChange({ ...choice, branch })}
        >
          {offered.map((b) => (
            <div key={b.value} className="flex items-center gap-2">
              <RadioGroupItem id={`branch-${b.value}`} value={b.value} />
              <Label htmlFor={`branch-${b.value}`}>{b.label}</Label>
            </div>
          ))}
        </RadioGroup>
        {choice.branch !== mainBranch && (
          <Alert>
            <TriangleAlertIcon />
            <AlertTitle className="font-normal">Non-Main versions may affect device stability.</AlertTitle>
          </Alert>
        )}
        <div className="flex items-center justify-between gap-4 rounded-[10px] border border-border p-3">
          <div>
            <Label htmlFor="factory-reset">Factory Reset</Label>
            {choice.factoryReset && (
              <p id="factory-reset-note" className="text-sm text-destructive">
                Deletes all user data on this device.
              </p>
            )}
          </div>
          <Switch
            id="factory-reset"
            checked={choice.factoryReset}
            aria-describedby={choice.factoryReset ? "factory-reset-note" : undefined}
            onCheckedChange={(factoryReset) => onChoiceChange({ ...choice, factoryReset })}
          />
        </div>
        <DialogFooter>
          <Button variant="ghost" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button variant="destructive" onClick={onContinue}>
            Continue
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
