import { LinkIcon } from "lucide-react";
import { memo } from "react";
import { deviceKey, type Device, type OperationState } from "@/bridge/types";
import { ConditionBadge } from "@/components/ConditionBadge";
import { CopyButton } from "@/components/CopyButton";
import { OperationMark } from "@/features/operations";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { emptyValue, unknownModel } from "@/lib/text";
import { cn } from "@/lib/utils";
import { sameShown } from "./list-view";

interface Props {
  device: Device;
  // The operation running on it, if any.
  operation: OperationState | undefined;
  // Left out by the search.
  hidden: boolean;
  selected: boolean;
  // Called with the device's key.
  onOpen: (key: string) => void;
  // Called with what a copy button copied.
  onCopied: (message: string) => void;
}

type CardProps = Omit<Props, "hidden">;

// A scan re-reads the whole list after every announcement: only a card whose shown fields changed is
// drawn again. The records of a new answer are new objects, so they are compared by what they show.
const sameCard = (a: CardProps, b: CardProps) =>
  a.operation === b.operation &&
  a.selected === b.selected &&
  a.onOpen === b.onOpen &&
  a.onCopied === b.onCopied &&
  sameShown(a.device, b.device);

// The search hides the frame around a card, never the card: typing draws no card again. Off-screen
// cards of a long list cost no style, layout or paint; one not yet drawn holds an ordinary card's height.
export const DeviceCard = memo(
  function DeviceCardFrame({ hidden, ...card }: Props) {
    return (
      <div role="none" hidden={hidden} className="[contain-intrinsic-size:auto_12rem] [content-visibility:auto]">
        <CardContents {...card} />
      </div>
    );
  },
  (a, b) => a.hidden === b.hidden && sameCard(a, b),
);

// A click anywhere on the card opens the device. The keyboard and a screen reader reach it through
// the button in its title, named after the device; its click comes up to the card.
const CardContents = memo(CardView, sameCard);

function CardView({ device, operation, selected, onOpen, onCopied }: CardProps) {
  const key = deviceKey(device);
  const model = device.model || unknownModel;
  return (
    <Card
      role="listitem"
      data-selected={selected || undefined}
      onClick={() => onOpen(key)}
      className={cn(
        "h-full cursor-pointer transition-colors hover:border-primary/50",
        "has-[[data-opens]:focus-visible]:outline-2 has-[[data-opens]:focus-visible]:outline-offset-2 has-[[data-opens]:focus-visible]:outline-ring",
        selected && "border-primary ring-1 ring-primary hover:border-primary",
      )}
    >
      <CardHeader className="flex-row items-center justify-between gap-2">
        <CardTitle level={2} className="min-w-0 truncate">
          {/* The card shows where the focus is. */}
          <button
            type="button"
            data-opens
            aria-label={key ? `${model}, ${key}` : model}
            className="max-w-full cursor-pointer truncate text-left focus-visible:outline-none"
          >
            {model}
          </button>
        </CardTitle>
        <div className="flex shrink-0 items-center gap-2">
          {device.connected && (
            <span className="flex items-center gap-1 text-xs text-muted-foreground">
              <LinkIcon aria-hidden className="size-3.5" />
              Connected
            </span>
          )}
          <ConditionBadge condition={device.condition} />
        </div>
      </CardHeader>
      <div className="px-6 empty:hidden">
        <OperationMark state={operation} />
      </div>
      <CardContent>
        <dl className="flex flex-col gap-1.5">
          <Row label="Serial" value={device.serial} copy={{ what: "serial", onCopied }} />
          <Row label="Address" value={device.addresses.join(", ")} copy={{ what: "address", onCopied }} />
          <Row label="MAC" value={device.macs.join(", ")} copy={{ what: "MAC", onCopied }} />
          <Row label="Software" value={device.softwareVersionDisplay} detail={device.softwareVersion} />
        </dl>
      </CardContent>
    </Card>
  );
}

interface RowProps {
  label: string;
  value: string;
  // The full text under a shortened value, when it says more.
  detail?: string;
  copy?: { what: string; onCopied: (message: string) => void };
}

function Row({ label, value, detail, copy }: RowProps) {
  return (
    <div className="flex items-baseline justify-between gap-4 text-sm">
      <dt className="shrink-0 text-muted-foreground">{label}</dt>
      <dd className={cn("flex min-w-0 items-center gap-1 text-right break-all", !value && "text-muted-foreground")}>
        <span className="min-w-0">
          {value || emptyValue}
          {detail && detail !== value && <span className="block text-xs text-muted-foreground">{detail}</span>}
        </span>
        {copy && value && <CopyButton value={value} what={copy.what} onCopied={copy.onCopied} />}
      </dd>
    </div>
  );
}
