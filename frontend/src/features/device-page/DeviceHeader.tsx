import type { Device } from "@/bridge/types";
import { ConditionBadge } from "@/components/ConditionBadge";
import { PageHeading } from "@/components/PageHeading";
import { Badge } from "@/components/ui/badge";
import { StatusBadge, useOperation } from "@/features/operations";
import { isOperationActive } from "@/lib/operation";
import { joinedOrDash, orDash, unknownModel } from "@/lib/text";

// The badge tells the device's state as it is now: an operation running on it, a connection being
// made again, else its condition at the last probe.
export function DeviceHeader({ device, deviceKey }: { device: Device; deviceKey: string }) {
  const operation = useOperation(deviceKey);
  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-center gap-2">
        <PageHeading>{device.model || unknownModel}</PageHeading>
        {operation && isOperationActive(operation) ? (
          <StatusBadge state={operation} />
        ) : device.connected ? (
          <ConditionBadge condition={device.condition} />
        ) : (
          <Badge variant="secondary">Reconnecting…</Badge>
        )}
      </div>
      <p className="text-sm text-muted-foreground">
        Serial {orDash(device.serial)} · {joinedOrDash(device.addresses)}
      </p>
    </div>
  );
}
