import type { Device } from "@/bridge/types";
import { ConditionBadge } from "@/components/ConditionBadge";
import { joinedOrDash, orDash, unknownModel } from "@/lib/text";

export function DeviceHeader({ device }: { device: Device }) {
  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-center gap-2">
        <h1 className="text-xl font-semibold">{device.model || unknownModel}</h1>
        <ConditionBadge condition={device.condition} />
      </div>
      <p className="text-sm text-muted-foreground">
        Serial {orDash(device.serial)} · {joinedOrDash(device.addresses)}
      </p>
    </div>
  );
}
