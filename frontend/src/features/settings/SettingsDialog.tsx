import { useQuery } from "@tanstack/react-query";
import { SettingsIcon } from "lucide-react";
import { useBridge } from "@/bridge/context";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, DialogTrigger } from "@/components/ui/dialog";
import { BatchLimitField } from "@/features/batch";
import { queries } from "@/lib/queries";
import { failureMessage } from "@/lib/text";
import { AccountForm } from "./AccountForm";
import { ServicePasswordForm } from "./ServicePasswordForm";

// The header's settings: the appliances' account and the service-mode password.
export function SettingsDialog() {
  return (
    <Dialog>
      <DialogTrigger
        aria-label="Settings"
        title="Settings"
        className="ml-1 rounded-md p-1 text-header-muted hover:text-header-foreground [&_svg]:size-4"
      >
        <SettingsIcon />
      </DialogTrigger>
      <DialogContent className="max-h-[90vh] overflow-y-auto">
        <DialogHeader>
          <DialogTitle>Settings</DialogTitle>
          <DialogDescription>
            How Fixdesk signs in to the appliances, the service-mode password, and how many devices a batch works on at once.
          </DialogDescription>
        </DialogHeader>
        <SettingsForms />
      </DialogContent>
    </Dialog>
  );
}

function SettingsForms() {
  const bridge = useBridge();
  const { data, error } = useQuery(queries.settings(bridge));
  if (error) return <p className="text-sm text-destructive">Could not read the settings: {failureMessage(error)}</p>;
  if (!data) return <p className="text-sm text-muted-foreground">Loading…</p>;
  return (
    <div className="grid gap-6">
      <AccountForm settings={data} />
      <ServicePasswordForm />
      <BatchLimitField />
    </div>
  );
}
