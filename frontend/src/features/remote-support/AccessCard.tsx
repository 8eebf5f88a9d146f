import { CircleCheckIcon, XIcon } from "lucide-react";
import type { SupportStatus } from "@/bridge/types";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import type { Access } from "./derive";
import { countdown, endsLine } from "./time";

interface Props {
  status: SupportStatus;
  access: Access;
  now: number;
  revoking: boolean;
  onRevoke: () => void;
}

export function AccessCard({ status, access, now, revoking, onRevoke }: Props) {
  const ends = endsLine(status.expires_at, now);
  return (
    <Card>
      <CardHeader className="flex-row flex-wrap items-center gap-2">
        <CardTitle level={3} className="flex items-center gap-2">
          <CircleCheckIcon className="size-5 text-success" />
          Support access active
        </CardTitle>
        <Badge variant={access.engaged ? "default" : "secondary"}>{access.engagement}</Badge>
      </CardHeader>
      <CardContent className="flex flex-col gap-3">
        <p className="text-sm">
          {"Access expires in "}
          <b data-testid="countdown">{countdown(status.expires_at, now)}</b>
          {". "}
          {access.engaged ? "An engineer is connected to this appliance." : "Waiting for a Velorin engineer to connect."}
        </p>
        {ends && <p className="text-xs text-muted-foreground">{ends}</p>}
        <p className="text-xs text-muted-foreground">{`Session ID: ${status.session_id}`}</p>
        <Button variant="destructive" className="self-start" disabled={revoking} onClick={onRevoke} data-focus-successor>
          <XIcon />
          Revoke access now
        </Button>
      </CardContent>
    </Card>
  );
}
