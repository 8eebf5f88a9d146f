import { useMutation } from "@tanstack/react-query";
import { XIcon } from "lucide-react";
import { useBridge } from "@/bridge/context";
import { Button } from "@/components/ui/button";
import { RefreshIcon } from "@/components/ui/spinner";
import { useScanState } from "@/hooks/useScanState";
import { ScanDetails } from "./ScanDetails";

// Starts or cancels a scan; failures of either call are dropped by the bridge.
export function ScanControl({ hasDevices }: { hasDevices: boolean }) {
  const bridge = useBridge();
  const { scanning, rounds, found } = useScanState();
  // Until the core has started the scan, no "scan:started" has turned the button into Cancel.
  const start = useMutation({ mutationFn: () => bridge.StartScan() });
  if (!scanning) {
    return (
      <div className="flex items-center gap-2">
        {rounds > 0 && <ScanDetails />}
        <Button disabled={start.isPending} onClick={() => start.mutate()}>
          <RefreshIcon spinning={false} />
          {hasDevices ? "Re-scan" : "Scan network"}
        </Button>
      </div>
    );
  }
  return (
    <div className="flex items-center gap-2">
      <Button variant="outline" onClick={() => void bridge.CancelScan()}>
        <XIcon />
        Cancel
      </Button>
      <span className="flex items-center gap-2 text-sm text-muted-foreground">
        <RefreshIcon spinning />
        {`Scanning… ${found} found`}
      </span>
    </div>
  );
}
