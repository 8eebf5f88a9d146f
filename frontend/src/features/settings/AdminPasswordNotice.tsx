import { useQuery } from "@tanstack/react-query";
import { KeyRoundIcon } from "lucide-react";
import { memo, useState } from "react";
import { useBridge } from "@/bridge/context";
import { Alert, AlertDescription, AlertTitle } from "@/components/ui/alert";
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
import { Label } from "@/components/ui/label";
import { queries } from "@/lib/queries";
import { FormMessage } from "./FormMessage";
import { useSettingsActions } from "./useSettingsActions";

// Said where the admin account is needed, while no admin password is set; onSet follows a password
// stored from here (a connection to try again, say).
export const AdminPasswordNotice = memo(function AdminPasswordNotice({ onSet }: { onSet?: () => void }) {
  const bridge = useBridge();
  const { data } = useQuery(queries.settings(bridge));
  if (data?.adminPasswordPlace !== "none") return null;
  return (
    <Alert role="region" aria-labelledby="admin-password-notice-title">
      <KeyRoundIcon />
      <AlertTitle id="admin-password-notice-title">No admin password is set</AlertTitle>
      <AlertDescription>
        <p>Fixdesk signs in to the appliances with their admin account: set its password to connect to them.</p>
        <AdminPasswordDialog onSet={onSet} />
      </AlertDescription>
    </Alert>
  );
});

function AdminPasswordDialog({ onSet }: { onSet?: () => void }) {
  const { setAdminPassword } = useSettingsActions();
  const [open, setOpen] = useState(false);
  const [password, setPassword] = useState("");
  return (
    <Dialog open={open} onOpenChange={setOpen}>
      <DialogTrigger asChild>
        <Button variant="outline" size="sm" className="mt-2">
          Set admin password
        </Button>
      </DialogTrigger>
      <DialogContent>
        <form
          className="grid gap-4"
          onSubmit={(e) => {
            e.preventDefault();
            if (password === "" || setAdminPassword.isPending) return;
            setAdminPassword.mutate(password, {
              onSuccess: () => {
                setOpen(false);
                setPassword("");
                onSet?.();
              },
            });
          }}
        >
          <DialogHeader>
            <DialogTitle>Set the admin password</DialogTitle>
            <DialogDescription>
              The password of the appliances' admin account. Fixdesk keeps it in the desktop's secret store, or
              where there is none in a file only you can read.
            </DialogDescription>
          </DialogHeader>
          <div className="grid gap-2">
            <Label htmlFor="first-admin-password">Admin password</Label>
            <Input
              id="first-admin-password"
              type="password"
              value={password}
              autoComplete="new-password"
              aria-describedby={setAdminPassword.isError ? "first-admin-password-error" : undefined}
              onChange={(e) => setPassword(e.target.value)}
            />
          </div>
          <FormMessage id="first-admin-password-error" error={setAdminPassword.error} done="" />
          <DialogFooter>
            <Button type="submit" disabled={password === "" || setAdminPassword.isPending}>
              {setAdminPassword.isPending ? "Saving…" : "Save"}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
