import { LinkIcon } from "lucide-react";
import { memo } from "react";
import { deviceKey, type Device } from "@/bridge/types";
import { ConditionBadge } from "@/components/ConditionBadge";
import { CopyButton } from "@/components/CopyButton";
import { emptyValue, unknownModel } from "@/lib/text";
import { cn } from "@/lib/utils";
import { sameShown } from "./list-view";

interface Props {
  devices: Device[];
  // The keys of the devices the search leaves out.
  hidden: ReadonlySet<string>;
  selected: string | undefined;
  onOpen: (key: string) => void;
  onCopied: (message: string) => void;
}

// The compact view: a row a device. A click on a row opens its device; the keyboard and a screen
// reader reach it through the button in its first cell.
export function DeviceTable({ devices, hidden, selected, onOpen, onCopied }: Props) {
  return (
    <div className="overflow-x-auto rounded-[14px] border border-border bg-card">
      <table className="w-full text-sm">
        <caption className="sr-only">Devices</caption>
        <thead className="text-left text-muted-foreground">
          <tr className="border-b border-border">
            {["Serial", "Model", "Address", "MAC", "Software", "Condition"].map((name) => (
              <th key={name} scope="col" className="px-3 py-2 font-medium">
                {name}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {devices.map((device, index) => {
            const key = deviceKey(device);
            return (
              <DeviceRow
                // Two keyless records would share the empty key; their place tells them apart.
                key={`${key}#${key === "" ? index : ""}`}
                device={device}
                hidden={hidden.has(key)}
                selected={selected === key}
                onOpen={onOpen}
                onCopied={onCopied}
              />
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

interface RowProps {
  device: Device;
  hidden: boolean;
  selected: boolean;
  onOpen: (key: string) => void;
  onCopied: (message: string) => void;
}

const DeviceRow = memo(
  DeviceRowView,
  (a, b) =>
    a.hidden === b.hidden &&
    a.selected === b.selected &&
    a.onOpen === b.onOpen &&
    a.onCopied === b.onCopied &&
    sameShown(a.device, b.device),
);

function DeviceRowView({ device, hidden, selected, onOpen, onCopied }: RowProps) {
  const key = deviceKey(device);
  const model = device.model || unknownModel;
  const addresses = device.addresses.join(", ");
  const macs = (device.macs ?? []).join(", ");
  return (
    <tr
      hidden={hidden}
      data-selected={selected || undefined}
      onClick={() => onOpen(key)}
      className={cn(
        "cursor-pointer border-b border-border last:border-b-0 hover:bg-secondary",
        "has-[[data-opens]:focus-visible]:outline-2 has-[[data-opens]:focus-visible]:-outline-offset-2 has-[[data-opens]:focus-visible]:outline-ring",
        selected && "bg-secondary",
      )}
    >
      <td className="px-3 py-2">
        <span className="flex items-center gap-1">
          <button
            type="button"
            data-opens
            aria-label={key ? `${model}, ${key}` : model}
            className="cursor-pointer font-medium whitespace-nowrap focus-visible:outline-none"
          >
            {device.serial || emptyValue}
          </button>
          {device.serial && <CopyButton value={device.serial} what="serial" onCopied={onCopied} />}
          {device.connected && <LinkIcon role="img" aria-label="connected" className="size-3.5 text-muted-foreground" />}
        </span>
      </td>
      <td className="px-3 py-2">{model}</td>
      <CopyCell value={addresses} what="address" onCopied={onCopied} />
      <CopyCell value={macs} what="MAC" onCopied={onCopied} />
      <td className="px-3 py-2">
        {device.softwareVersionDisplay || <span className="text-muted-foreground">{emptyValue}</span>}
        {device.softwareVersion && device.softwareVersion !== device.softwareVersionDisplay && (
          <span className="block text-xs text-muted-foreground">{device.softwareVersion}</span>
        )}
      </td>
      <td className="px-3 py-2">
        <ConditionBadge condition={device.condition} />
      </td>
    </tr>
  );
}

function CopyCell({ value, what, onCopied }: { value: string; what: string; onCopied: (message: string) => void }) {
  if (!value) return <td className="px-3 py-2 text-muted-foreground">{emptyValue}</td>;
  return (
    <td className="px-3 py-2">
      <span className="flex items-center gap-1 break-all">
        {value}
        <CopyButton value={value} what={what} onCopied={onCopied} />
      </span>
    </td>
  );
}
