import type { Device } from "@/bridge/types";
import { orDash, unknownModel } from "@/lib/text";

export function DeviceBox({ device }: { device: Device | undefined }) {
  return (
    <div className="flex items-center justify-between gap-4 rounded-lg border border-border p-3 text-sm">
      {device ? (
        <>
          <span className="font-medium">{device.model || unknownModel}</span>
          <span className="text-muted-foreground">
            {orDash(device.serial)} · {orDash(device.addresses[0])}
          </span>
        </>
      ) : (
        <span className="text-muted-foreground">No device selected.</span>
      )}
    </div>
  );
}
