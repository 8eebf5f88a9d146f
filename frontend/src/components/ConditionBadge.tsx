import { Badge } from "@/components/ui/badge";
import { cn } from "@/lib/utils";

interface Look {
  label: string;
  className: string;
}

const looks: Record<string, Look> = {
  online_idle: { label: "Online", className: "bg-success-soft/15 text-success" },
  busy: { label: "Busy", className: "bg-warning-soft/15 text-warning" },
  unreachable: { label: "Unreachable", className: "bg-destructive-soft/15 text-destructive" },
};

// "unknown", the empty text and any value the core may add later.
const unknownLook: Look = { label: "Unknown", className: "bg-muted text-muted-foreground" };

// A device's condition, on the device cards and in the device page's header.
export function ConditionBadge({ condition }: { condition: string }) {
  const look = Object.hasOwn(looks, condition) ? looks[condition] : undefined;
  const { label, className } = look ?? unknownLook;
  return (
    <Badge variant="outline" className={cn("border-transparent", className)}>
      {label}
    </Badge>
  );
}
