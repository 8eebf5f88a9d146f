import { LockIcon } from "lucide-react";
import type { WifiNetwork } from "@/bridge/types";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";
import { SignalBars } from "./SignalBars";
import { levelOf } from "./wifi-rules";

interface Props {
  networks: readonly WifiNetwork[];
  joined: string;
  disconnecting: boolean;
  // A join runs: no other network can be chosen until it ends.
  connecting: boolean;
  onConnect: (network: WifiNetwork) => void;
  onDisconnect: () => void;
}

export function NetworksTable({ networks, joined, disconnecting, connecting, onConnect, onDisconnect }: Props) {
  if (networks.length === 0) return <p className="text-sm text-muted-foreground">No networks found.</p>;
  return (
    <div className="overflow-hidden rounded-lg border border-border">
      <table className="w-full text-sm">
        <tbody className="divide-y divide-border">
          {networks.map((n) => {
            const connected = n.connected || (joined !== "" && n.ssid === joined);
            return (
              <tr key={`${n.ssid}\u0000${n.bssid}`}>
                <td className="px-3 py-2">
                  <span className="flex items-center gap-2">
                    {n.encrypted && <LockIcon role="img" aria-label="secured" className="size-3.5 text-muted-foreground" />}
                    {n.ssid}
                    {connected && <Badge variant="secondary">connected</Badge>}
                  </span>
                </td>
                <td className="px-3 py-2 text-right">
                  <SignalBars level={levelOf(n)} />
                </td>
                <td className="px-3 py-2 text-right">
                  {connected ? (
                    <Button
                      variant="ghost"
                      size="sm"
                      disabled={disconnecting}
                      onClick={onDisconnect}
                      aria-label={`${disconnecting ? "Disconnecting…" : "Disconnect"} from ${n.ssid}`}
                    >
                      {disconnecting && <Spinner />}
                      {disconnecting ? "Disconnecting…" : "Disconnect"}
                    </Button>
                  ) : (
                    <Button variant="outline" size="sm" disabled={connecting} onClick={() => onConnect(n)} aria-label={`Connect to ${n.ssid}`}>
                      Connect
                    </Button>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
