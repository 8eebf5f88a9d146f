import { useState } from "react";
import type { AppSettings } from "@/bridge/types";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Label } from "@/components/ui/label";
import { FormMessage } from "./FormMessage";
import { passwordPlaceText } from "./password-place";
import { useSettingsActions } from "./useSettingsActions";

const errorId = "settings-account-error";

// The appliances' admin account and the name they answer to. Starts from the settings as read when
// it appears; the password field starts empty and leaves the password as it is unless typed into.
export function AccountForm({ settings }: { settings: AppSettings }) {
  const { saveAccount } = useSettingsActions();
  const [adminUser, setAdminUser] = useState(settings.adminUser);
  const [hostName, setHostName] = useState(settings.hostName);
  const [adminPassword, setAdminPassword] = useState("");
  const changed = adminUser !== settings.adminUser || hostName !== settings.hostName || adminPassword !== "";
  const invalid = saveAccount.isError ? errorId : undefined;
  return (
    <form
      aria-labelledby="settings-account-title"
      className="grid gap-3"
      onSubmit={(e) => {
        e.preventDefault();
        if (!changed || saveAccount.isPending) return;
        saveAccount.mutate(
          { adminUser: adminUser.trim(), hostName: hostName.trim(), adminPassword },
          { onSuccess: () => setAdminPassword("") },
        );
      }}
    >
      <h3 id="settings-account-title" className="font-medium">
        Appliance account
      </h3>
      <div className="grid gap-2">
        <Label htmlFor="settings-admin-user">Admin user</Label>
        <Input
          id="settings-admin-user"
          value={adminUser}
          autoComplete="off"
          aria-describedby={invalid}
          onChange={(e) => setAdminUser(e.target.value)}
        />
      </div>
      <div className="grid gap-2">
        <Label htmlFor="settings-admin-password">Admin password</Label>
        <Input
          id="settings-admin-password"
          type="password"
          value={adminPassword}
          autoComplete="new-password"
          placeholder={settings.adminPasswordPlace === "none" ? "" : "Unchanged"}
          aria-describedby="settings-admin-password-place"
          onChange={(e) => setAdminPassword(e.target.value)}
        />
        <p id="settings-admin-password-place" className="text-sm text-muted-foreground">
          {passwordPlaceText(settings)}
        </p>
      </div>
      <div className="grid gap-2">
        <Label htmlFor="settings-host-name">Host name</Label>
        <Input
          id="settings-host-name"
          value={hostName}
          autoComplete="off"
          aria-describedby={["settings-host-name-note", invalid].filter(Boolean).join(" ")}
          onChange={(e) => setHostName(e.target.value)}
        />
        <p id="settings-host-name-note" className="text-sm text-muted-foreground">
          The name the appliances answer to on the local network.
        </p>
      </div>
      <FormMessage id={errorId} error={saveAccount.error} done={saveAccount.isSuccess ? "Settings saved." : ""} />
      <Button type="submit" className="justify-self-start" disabled={!changed || saveAccount.isPending}>
        {saveAccount.isPending ? "Saving…" : "Save"}
      </Button>
    </form>
  );
}
