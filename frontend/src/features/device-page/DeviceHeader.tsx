import type { Device } from "@/bridge/types";
import { ConditionBadge } from "@/components/ConditionBadge";
import { PageHeading } from "@/components/PageHeading";
import { joinedOrDash, orDash, unknownModel } from "@/lib/text";

export function DeviceHeader({ device }: { device: Device }) {
  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-center gap-2">
        <PageHeading>{device.model || unknownModel}</PageHeading>
        <ConditionBadge condition={device.condition} />
      </div>
      <p className="text-sm text-muted-foreground">
        Serial {orDash(device.serial)} · {joinedOrDash(device.addresses)}
      </p>
    </div>
  );
}
