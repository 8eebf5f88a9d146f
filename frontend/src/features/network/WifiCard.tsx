import { useQuery } from "@tanstack/react-query";
import { WifiIcon, WifiOffIcon } from "lucide-react";
import { useState } from "react";
import { useBridge } from "@/bridge/context";
import { useFocusHandover } from "@/hooks/useFocusHandover";
import type { NetworkInterface } from "@/bridge/types";
import type { BannerSetters } from "@/components/Banners";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { RefreshIcon, Spinner } from "@/components/ui/spinner";
import { queries } from "@/lib/queries";
import { ConnectDialog } from "./ConnectDialog";
import { DisconnectDialog } from "./DisconnectDialog";
import { NetworksTable } from "./NetworksTable";
import { wifiDisconnectCutOff, wifiJoinCutOff, type Reach } from "./reach";
import { useWifiActions } from "./useWifiActions";
import { connectedName } from "./wifi-rules";

interface Props {
  deviceKey: string;
  iface: NetworkInterface;
  reach: Reach | undefined;
  banners: BannerSetters;
}

export function WifiCard({ deviceKey, iface, reach, banners }: Props) {
  const bridge = useBridge();
  const status = useQuery(queries.wifistatus(bridge, deviceKey, iface.code));
  // A status that cannot be read shows as not connected, without a message.
  const joined = status.isError ? "" : connectedName(status.data);
  const wifi = useWifiActions(deviceKey, iface.code, banners);
  const leaveCutOff = wifiDisconnectCutOff(iface.code, reach);
  const [confirmLeave, setConfirmLeave] = useState(false);
  const leave = () => (leaveCutOff ? setConfirmLeave(true) : wifi.disconnect());
  // Disconnect goes once the link is down: the keyboard stays on the card's buttons.
  const buttons = useFocusHandover<HTMLDivElement>(joined);

  return (
    <Card data-testid={`wlan-${iface.code}`}>
      <CardHeader className="flex-row flex-wrap items-center gap-2">
        <CardTitle level={2} aria-label={`Wi-Fi ${iface.code}`} className="flex items-center gap-2">
          <WifiIcon className="size-5" />
          {iface.code}
        </CardTitle>
        {status.isPending ? (
          <Badge variant="outline">checking…</Badge>
        ) : joined ? (
          <Badge>{`connected: ${joined}`}</Badge>
        ) : (
          <Badge variant="outline">not connected</Badge>
        )}
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        <div ref={buttons} className="flex flex-wrap gap-2">
          <Button variant="outline" disabled={wifi.scanning} onClick={wifi.scan} data-focus-successor>
            <RefreshIcon spinning={wifi.scanning} />
            {wifi.scanning ? "Scanning…" : "Scan networks"}
          </Button>
          {joined && (
            <Button
              variant="ghost"
              disabled={wifi.disconnecting}
              onClick={leave}
              aria-label={`${wifi.disconnecting ? "Disconnecting…" : "Disconnect"} ${iface.code}`}
            >
              {wifi.disconnecting ? <Spinner /> : <WifiOffIcon />}
              {wifi.disconnecting ? "Disconnecting…" : "Disconnect"}
            </Button>
          )}
        </div>
        {wifi.networks && (
          <NetworksTable
            networks={wifi.networks}
            joined={joined}
            disconnecting={wifi.disconnecting}
            connecting={wifi.connecting}
            onConnect={wifi.setChosen}
            onDisconnect={leave}
          />
        )}
      </CardContent>
      <ConnectDialog wifi={wifi} cutOff={wifi.chosen ? wifiJoinCutOff(iface.code, reach, joined, wifi.chosen.ssid) : ""} />
      <DisconnectDialog
        code={iface.code}
        cutOff={leaveCutOff}
        open={confirmLeave}
        onOpenChange={setConfirmLeave}
        onDisconnect={() => {
          setConfirmLeave(false);
          wifi.disconnect();
        }}
      />
    </Card>
  );
}
