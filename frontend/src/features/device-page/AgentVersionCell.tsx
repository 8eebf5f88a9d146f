import type { Device } from "@/bridge/types";
import { Button } from "@/components/ui/button";
import { useFocusHandover } from "@/hooks/useFocusHandover";

// The version arrives with the device list after the core's "device:updated"; a failed retry
// shows nothing of its own.
export function AgentVersionCell({ device, retrying, onRetry }: { device: Device; retrying: boolean; onRetry: () => void }) {
  // Retry gives way to "reading…" and may come back: the focus goes along.
  const cell = useFocusHandover<HTMLSpanElement>(`${retrying} ${device.version} ${device.versionError}`);
  return <span ref={cell}>{content(device, retrying, onRetry)}</span>;
}

function content(device: Device, retrying: boolean, onRetry: () => void) {
  if (!device.connected) return <Shown className="font-medium">connect to read</Shown>;
  if (device.version) return <Shown className="font-medium">{device.version}</Shown>;
  if (!retrying && device.versionError) {
    return (
      <span className="flex items-center gap-2">
        <span className="font-medium text-destructive">unavailable</span>
        <Button variant="outline" size="sm" data-focus-successor onClick={onRetry}>
          Retry
        </Button>
      </span>
    );
  }
  return <Shown className="text-muted-foreground">reading…</Shown>;
}

function Shown({ className, children }: { className: string; children: React.ReactNode }) {
  return (
    <span tabIndex={-1} data-focus-successor className={className}>
      {children}
    </span>
  );
}
