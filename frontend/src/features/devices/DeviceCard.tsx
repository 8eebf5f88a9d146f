import type { Device } from "@/bridge/types";
import { ConditionBadge } from "@/components/ConditionBadge";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { emptyValue } from "@/lib/text";
import { cn } from "@/lib/utils";

const unknownModel = "Unknown model";

export function DeviceCard({
  device,
  selected,
  onOpen,
}: {
  device: Device;
  selected: boolean;
  onOpen: () => void;
}) {
  return (
    <Card
      role="button"
      tabIndex={0}
      data-selected={selected || undefined}
      onClick={onOpen}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          onOpen();
        }
      }}
      className={cn(
        "cursor-pointer transition-colors outline-none hover:border-primary/50 focus-visible:ring-2 focus-visible:ring-ring/50",
        selected && "border-primary ring-1 ring-primary hover:border-primary",
      )}
    >
      <CardHeader className="flex-row items-center justify-between gap-2">
        <CardTitle className="min-w-0 truncate">{device.model || unknownModel}</CardTitle>
        <ConditionBadge condition={device.condition} />
      </CardHeader>
      <CardContent>
        <dl className="flex flex-col gap-1.5">
          <Row label="Serial" value={device.serial} />
          <Row label="Address" value={device.addresses.join(", ")} />
          <Row label="MAC" value={device.macs.join(", ")} />
          <Row
            label="Software"
            value={device.softwareVersionDisplay}
            tooltip={device.softwareVersion || undefined}
          />
        </dl>
      </CardContent>
    </Card>
  );
}

function Row({ label, value, tooltip }: { label: string; value: string; tooltip?: string }) {
  return (
    <div className="flex items-baseline justify-between gap-4 text-sm">
      <dt className="shrink-0 text-muted-foreground">{label}</dt>
      <dd title={tooltip} className={cn("min-w-0 text-right break-all", !value && "text-muted-foreground/50")}>
        {value || emptyValue}
      </dd>
    </div>
  );
}
