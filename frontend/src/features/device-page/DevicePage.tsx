import { Link } from "@tanstack/react-router";
import { ArrowLeftIcon } from "lucide-react";
import { deviceListEvents } from "@/bridge/events";
import { PageHeading } from "@/components/PageHeading";
import { Button } from "@/components/ui/button";
import { usePanelVisibility } from "@/features/operations";
import { useInvalidateOn } from "@/hooks/useInvalidateOn";
import { keys } from "@/lib/queries";
import { DeviceHeader } from "./DeviceHeader";
import { DeviceTabs } from "./DeviceTabs";
import { OverviewTab } from "./OverviewTab";
import { StartDialogs } from "./StartDialogs";
import { useDevice } from "./useDevice";
import { useLogBundle } from "./useLogBundle";
import { useReconnectLoop } from "./useReconnectLoop";
import { useStartFlow } from "./useStartFlow";

// One visit of a device's page: the router mounts it anew for each key, so all of its state (the
// recover choice, the panel's memory, the log bundle lines) starts fresh.
export function DevicePage({ deviceKey }: { deviceKey: string }) {
  useInvalidateOn(deviceListEvents, [keys.devices]);
  const device = useDevice(deviceKey);
  const connected = device?.connected ?? false;
  const reconnect = useReconnectLoop(deviceKey, device !== undefined, connected);
  const flow = useStartFlow(deviceKey);
  const bundle = useLogBundle(deviceKey);
  const panelVisible = usePanelVisibility(deviceKey, connected);
  return (
    <div className="flex flex-col items-stretch gap-4">
      <Button variant="ghost" size="sm" className="self-start" asChild>
        <Link to="/">
          <ArrowLeftIcon />
          Back to devices
        </Link>
      </Button>
      {device ? (
        <>
          <DeviceHeader device={device} deviceKey={deviceKey} />
          <DeviceTabs
            deviceKey={deviceKey}
            connected={connected}
            overview={
              <OverviewTab device={device} deviceKey={deviceKey} flow={flow} bundle={bundle} reconnect={reconnect} panelVisible={panelVisible} />
            }
          />
        </>
      ) : (
        <PageHeading className="text-base font-normal text-muted-foreground">
          Device not found — it may have gone offline.
        </PageHeading>
      )}
      <StartDialogs flow={flow} device={device} />
    </div>
  );
}
