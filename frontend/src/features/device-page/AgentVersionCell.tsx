import type { Device } from "@/bridge/types";
import { Button } from "@/components/ui/button";

// The version arrives with the device list after the core's "device:updated"; a failed retry
// shows nothing of its own.
export function AgentVersionCell({ device, retrying, onRetry }: { device: Device; retrying: boolean; onRetry: () => void }) {
  if (!device.connected) return <span className="font-medium">connect to read</span>;
  if (device.version) return <span className="font-medium">{device.version}</span>;
  if (!retrying && device.versionError) {
    return (
      <span className="flex items-center gap-2">
        <span className="font-medium text-destructive">unavailable</span>
        <Button variant="outline" size="sm" onClick={onRetry}>
          Retry
        </Button>
      </span>
    );
  }
  return <span className="text-muted-foreground">reading…</span>;
}
