import { Trash2Icon, XIcon } from "lucide-react";
import { useId, useRef, useState } from "react";
import type { HistoryRecord } from "@/bridge/types";
import { Alert } from "@/components/ui/alert";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { orDash } from "@/lib/text";
import { cn } from "@/lib/utils";
import type { Access } from "./derive";
import { DeleteSessionDialog, type SessionToDelete } from "./DeleteSessionDialog";
import { localDateTime } from "./time";
import type { SupportActions } from "./useSupportActions";

interface Props {
  history: readonly HistoryRecord[] | undefined;
  // Why the history could not be read, or empty.
  historyError: string;
  access: Access;
  actions: SupportActions;
}

export function SessionsSection({ history, historyError, access, actions }: Props) {
  const engagementBadge = <Badge variant={access.engaged ? "default" : "secondary"}>{access.engagement}</Badge>;
  const [asking, setAsking] = useState<SessionToDelete>();
  const id = useId();
  // Where the focus goes when the row it came from has gone with its session.
  const heading = useRef<HTMLHeadingElement>(null);
  return (
    <section className="flex flex-col gap-2">
      <h3 ref={heading} tabIndex={-1} className="text-sm font-medium">
        Support sessions
      </h3>
      {access.currentId !== "" && !access.listed && (
        <Alert className="flex items-center justify-between gap-3">
          <p className="text-sm">
            {`A session is ${access.engagement} and is holding this device: `}
            <code className="font-mono text-xs">{access.currentId}</code>
          </p>
          <Button variant="destructive" size="sm" disabled={actions.revoking} onClick={actions.revoke}>
            <XIcon />
            Revoke
          </Button>
        </Alert>
      )}
      {!history || history.length === 0 ? (
        <p className="text-sm text-muted-foreground">No previous sessions.</p>
      ) : (
        <div className="overflow-x-auto rounded-lg border border-border">
          <table className="w-full text-sm">
            <thead className="bg-muted text-left">
              <tr>
                <th className="px-3 py-2 font-medium">When</th>
                <th className="px-3 py-2 font-medium">State</th>
                <th className="px-3 py-2 font-medium">Engineer</th>
                <th className="px-3 py-2 font-medium">Ended</th>
                <th className="px-3 py-2">
                  <span className="sr-only">Actions</span>
                </th>
              </tr>
            </thead>
            <tbody className="divide-y divide-border">
              {history.map((r, i) => {
                const current = access.currentId !== "" && r.session_id === access.currentId;
                const label = current ? "Revoke and delete this session" : "Delete this session";
                const when = `${id}-when-${i}`;
                return (
                  <tr key={`${r.session_id}\u0000${i}`} className={cn(current && "bg-muted")}>
                    <td id={when} className="px-3 py-2 whitespace-nowrap">
                      {localDateTime(r.created_at)}
                    </td>
                    <td className="px-3 py-2">{current ? engagementBadge : orDash(r.status)}</td>
                    <td className="px-3 py-2">{orDash(r.operator_email)}</td>
                    <td className="px-3 py-2">{orDash(r.closed_reason)}</td>
                    <td className="px-3 py-2">
                      <div className="flex justify-end gap-1">
                        {current && (
                          <Button variant="destructive" size="sm" disabled={actions.revoking} onClick={actions.revoke}>
                            <XIcon />
                            Revoke
                          </Button>
                        )}
                        <Button
                          variant="ghost"
                          size="sm"
                          aria-label={label}
                          aria-describedby={when}
                          aria-busy={actions.deleting === r.session_id || undefined}
                          title={label}
                          disabled={actions.deleting !== undefined}
                          onClick={() => setAsking({ id: r.session_id, current })}
                        >
                          {actions.deleting === r.session_id ? <Spinner /> : <Trash2Icon />}
                        </Button>
                      </div>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      {historyError && (
        <p className="text-xs text-destructive">{`Couldn't read the session history: ${historyError}`}</p>
      )}
      <DeleteSessionDialog
        session={asking}
        returnTo={heading}
        onCancel={() => setAsking(undefined)}
        onDelete={(id) => {
          setAsking(undefined);
          actions.remove(id);
        }}
      />
    </section>
  );
}
