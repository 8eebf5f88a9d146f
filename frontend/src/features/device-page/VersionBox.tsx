import { useState } from "react";
import { useBridge } from "@/bridge/context";
import type { Device } from "@/bridge/types";
import { AgentVersionCell } from "./AgentVersionCell";

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <span className="text-sm text-muted-foreground">{label}</span>
      {children}
    </div>
  );
}

export function VersionBox({ device, deviceKey }: { device: Device; deviceKey: string }) {
  const bridge = useBridge();
  const [retrying, setRetrying] = useState(false);
  const retry = async () => {
    setRetrying(true);
    await bridge.RefreshVersion(deviceKey);
    setRetrying(false);
  };
  const showError = device.connected && !device.version && !retrying && device.versionError !== "";
  return (
    <div className="flex flex-col gap-3 rounded-[10px] border border-border p-4">
      <Row label="Software version">
        {device.softwareVersionDisplay ? (
          <span className="font-medium" title={device.softwareVersion || undefined}>
            {device.softwareVersionDisplay}
          </span>
        ) : (
          <span className="text-muted-foreground">unknown</span>
        )}
      </Row>
      <Row label="VFTool version">
        <AgentVersionCell device={device} retrying={retrying} onRetry={() => void retry()} />
      </Row>
      {showError && <p className="text-xs text-destructive">{device.versionError}</p>}
    </div>
  );
}
