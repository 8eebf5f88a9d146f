import { useMutation } from "@tanstack/react-query";
import { XIcon } from "lucide-react";
import { memo } from "react";
import { useBridge } from "@/bridge/context";
import { LiveRegion } from "@/components/LiveRegion";
import { Button } from "@/components/ui/button";
import { RefreshIcon } from "@/components/ui/spinner";
import { useFocusHandover } from "@/hooks/useFocusHandover";
import { useScanState } from "@/hooks/useScanState";
import { ScanDetails } from "./ScanDetails";

// Starts or cancels a scan; failures of either call are dropped by the bridge. Re-scan and Cancel
// are one button, so that the focus stays on it when it changes.
export const ScanControl = memo(function ScanControl({ hasDevices }: { hasDevices: boolean }) {
  const bridge = useBridge();
  const { scanning, rounds, found } = useScanState();
  const region = useFocusHandover<HTMLDivElement>(scanning);
  // Until the core has started the scan, no "scan:started" has turned the button into Cancel.
  const start = useMutation({ mutationFn: () => bridge.StartScan() });
  return (
    <div ref={region} className="flex items-center gap-2">
      {!scanning && rounds > 0 && <ScanDetails />}
      <Button
        variant={scanning ? "outline" : "default"}
        disabled={!scanning && start.isPending}
        onClick={() => (scanning ? void bridge.CancelScan() : start.mutate())}
        data-focus-successor
      >
        {scanning ? <XIcon /> : <RefreshIcon spinning={false} />}
        {scanning ? "Cancel" : hasDevices ? "Re-scan" : "Scan network"}
      </Button>
      <LiveRegion role="status" className="flex items-center gap-2 text-sm text-muted-foreground">
        {scanning && (
          <>
            <RefreshIcon spinning />
            {`Scanning… ${found} found`}
          </>
        )}
      </LiveRegion>
    </div>
  );
});
