import { LiveRegion } from "@/components/LiveRegion";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";

export interface UnlockPromptProps {
  open: boolean;
  password: string;
  showError: boolean;
  onPasswordChange: (password: string) => void;
  onSubmit: () => void;
  onClose: () => void;
}

export function UnlockPrompt({ open, password, showError, onPasswordChange, onSubmit, onClose }: UnlockPromptProps) {
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent className="max-w-[24rem]" aria-describedby={undefined}>
        <DialogTitle className="sr-only">Password</DialogTitle>
        <div className="grid gap-2">
          <Label htmlFor="service-password">Password</Label>
          <Input
            id="service-password"
            type="password"
            autoComplete="off"
            aria-invalid={showError || undefined}
            aria-describedby={showError ? "service-password-error" : undefined}
            value={password}
            onChange={(e) => onPasswordChange(e.target.value)}
            onKeyDown={(e) => {
              // Enter submits even when the field is empty, though the button is disabled then.
              if (e.key === "Enter") {
                e.preventDefault();
                onSubmit();
              }
            }}
          />
          <LiveRegion role="alert">
            {showError && (
              <p id="service-password-error" className="text-sm text-destructive">
                Incorrect password.
              </p>
            )}
          </LiveRegion>
        </div>
        <Button disabled={password === ""} onClick={onSubmit}>
          Unlock
        </Button>
      </DialogContent>
    </Dialog>
  );
}
