import { LinkIcon } from "lucide-react";
import { memo, useEffect, useRef } from "react";
import { deviceKey, type Device, type OperationState } from "@/bridge/types";
import { ColumnHeadings } from "@/components/ColumnHeadings";
import { ConditionBadge } from "@/components/ConditionBadge";
import { CopyButton } from "@/components/CopyButton";
import { OperationMark } from "@/features/operations";
import { emptyValue, unknownModel } from "@/lib/text";
import { cn } from "@/lib/utils";
import { sameShown } from "./list-view";

interface Props {
  devices: Device[];
  // The operations running, by device key.
  operations: ReadonlyMap<string, OperationState>;
  // The keys of the devices the search leaves out.
  hidden: ReadonlySet<string>;
  selected: string | undefined;
  onOpen: (key: string) => void;
  onCopied: (message: string) => void;
  // The devices picked for a batch.
  checked: ReadonlySet<string>;
  onCheck: (key: string, range: boolean) => void;
  onCheckAllShown: (on: boolean) => void;
}

// The compact view: a row a device. A click on a row opens its device; the keyboard and a screen
// reader reach it through the button in its first cell. The first column picks devices for a batch.
export function DeviceTable({ devices, operations, hidden, selected, onOpen, onCopied, checked, onCheck, onCheckAllShown }: Props) {
  const shown = devices.map(deviceKey).filter((key) => !hidden.has(key));
  const checkedShown = shown.filter((key) => checked.has(key)).length;
  return (
    <div className="overflow-x-auto rounded-[14px] border border-border bg-card">
      <table className="w-full text-sm">
        <caption className="sr-only">Devices</caption>
        <thead className="text-left text-muted-foreground">
          <tr className="border-b border-border">
            <th scope="col" className="w-8 px-3 py-2">
              <AllShownBox
                state={checkedShown === 0 ? false : checkedShown === shown.length ? true : "some"}
                onChange={onCheckAllShown}
              />
            </th>
            <ColumnHeadings names={["Serial", "Model", "Address", "MAC", "Software", "Condition"]} />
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
                operation={operations.get(key)}
                hidden={hidden.has(key)}
                selected={selected === key}
                onOpen={onOpen}
                onCopied={onCopied}
                checked={checked.has(key)}
                onCheck={onCheck}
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
  operation: OperationState | undefined;
  hidden: boolean;
  selected: boolean;
  onOpen: (key: string) => void;
  onCopied: (message: string) => void;
  checked: boolean;
  onCheck: (key: string, range: boolean) => void;
}

const DeviceRow = memo(
  DeviceRowView,
  (a, b) =>
    a.operation === b.operation &&
    a.hidden === b.hidden &&
    a.selected === b.selected &&
    a.checked === b.checked &&
    a.onCheck === b.onCheck &&
    a.onOpen === b.onOpen &&
    a.onCopied === b.onCopied &&
    sameShown(a.device, b.device),
);

function DeviceRowView({ device, operation, hidden, selected, onOpen, onCopied, checked, onCheck }: RowProps) {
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
      <td className="px-3 py-2" onClick={(e) => e.stopPropagation()}>
        <input
          type="checkbox"
          aria-label={`Select ${key || model}`}
          className="size-4 accent-primary"
          checked={checked}
          disabled={key === ""}
          // A checkbox's change comes from a click, also for the Space key: Shift tells a range.
          onChange={(e) => onCheck(key, (e.nativeEvent as MouseEvent).shiftKey)}
        />
      </td>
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
        <OperationMark state={operation} />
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

function AllShownBox({ state, onChange }: { state: boolean | "some"; onChange: (on: boolean) => void }) {
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = state === "some";
  }, [state]);
  return (
    <input
      ref={box}
      type="checkbox"
      aria-label="Select all shown"
      className="size-4 accent-primary"
      checked={state === true}
      onChange={() => onChange(state !== true)}
    />
  );
}
