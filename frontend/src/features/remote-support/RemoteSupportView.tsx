import { useQuery } from "@tanstack/react-query";
import { HeadsetIcon, ShieldCheckIcon } from "lucide-react";
import { useState } from "react";
import { useBridge } from "@/bridge/context";
import { Banners, useBanners } from "@/components/Banners";
import { Alert, AlertTitle } from "@/components/ui/alert";
import { useFocusHandover } from "@/hooks/useFocusHandover";
import { queries } from "@/lib/queries";
import { failureText } from "@/lib/text";
import { AccessCard } from "./AccessCard";
import { accessOf, emptyForm, notEnabledText, type SupportForm } from "./derive";
import { RequestCard } from "./RequestCard";
import { SessionsSection } from "./SessionsSection";
import { useNow } from "@/hooks/useNow";
import { useSupportActions } from "./useSupportActions";

const consentText =
  "Requesting support grants a Velorin engineer temporary, consented access to a terminal on this appliance. Access is time-limited, fully audited, and can be revoked at any time. No one can connect unless you request it here.";

export function RemoteSupportView({ deviceKey }: { deviceKey: string }) {
  const bridge = useBridge();
  const status = useQuery(queries.supportStatus(bridge, deviceKey));
  const history = useQuery(queries.supportHistory(bridge, deviceKey));
  const [form, setForm] = useState<SupportForm>(emptyForm);
  const banners = useBanners();
  const change = (c: Partial<SupportForm>) => setForm((f) => ({ ...f, ...c }));
  const actions = useSupportActions(deviceKey, form, () => change({ password: "" }), banners);
  // A status that cannot be read counts as no access.
  const statusData = status.isError ? undefined : status.data;
  const access = accessOf(statusData, history.isError ? undefined : history.data);
  const now = useNow(access.active);
  // Granting access replaces the request form with the access card, and revoking it the other way.
  const cardSlot = useFocusHandover<HTMLDivElement>(access.active);

  if (status.isPending) return <p className="mt-2 text-sm text-muted-foreground">Reading support status…</p>;
  const statusError = failureText(status.error);
  if (statusError.includes(notEnabledText)) {
    return (
      <Alert role="status" className="mt-2">
        <AlertTitle className="font-normal">Remote support is not enabled on this device.</AlertTitle>
      </Alert>
    );
  }
  return (
    <div className="mt-2 flex flex-col gap-4">
      <div className="flex flex-col gap-1">
        <h2 className="flex items-center gap-2 text-lg font-semibold">
          <HeadsetIcon className="size-5" />
          Remote Support
        </h2>
        {statusError && <p className="text-xs text-destructive">{`Couldn't read the support status: ${statusError}`}</p>}
      </div>
      <Banners error={banners.error} info={banners.info} />
      <Alert>
        <ShieldCheckIcon />
        <AlertTitle className="font-normal">{consentText}</AlertTitle>
      </Alert>
      <div ref={cardSlot} className="flex flex-col">
        {access.active && statusData ? (
          <AccessCard status={statusData} access={access} now={now} revoking={actions.revoking} onRevoke={actions.revoke} />
        ) : (
          <RequestCard form={form} onChange={change} requesting={actions.requesting} onRequest={actions.request} />
        )}
      </div>
      <SessionsSection
        history={history.isError ? undefined : history.data}
        historyError={failureText(history.error)}
        access={access}
        actions={actions}
      />
    </div>
  );
}
