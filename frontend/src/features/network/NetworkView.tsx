import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useBridge } from "@/bridge/context";
import { deviceKey as keyOf } from "@/bridge/types";
import { Banners, useBanners } from "@/components/Banners";
import { Alert, AlertTitle } from "@/components/ui/alert";
import { queries } from "@/lib/queries";
import { failureText } from "@/lib/text";
import { EthernetCard } from "./EthernetCard";
import { reachOf } from "./reach";
import { WifiCard } from "./WifiCard";

// The device's interfaces as its network configuration service reports them, one card each.
export function NetworkView({ deviceKey }: { deviceKey: string }) {
  const bridge = useBridge();
  const netconfig = useQuery(queries.netconfig(bridge, deviceKey));
  const { data: devices } = useQuery(queries.devices(bridge));
  const banners = useBanners();
  const [shownAt] = useState(Date.now);
  const { error } = netconfig;
  // A list kept from an earlier visit may be out of date (the device may have moved since), and the
  // forms are filled only once: they wait for this view's own read.
  if (!netconfig.isFetchedAfterMount) {
    return <p className="mt-2 text-sm text-muted-foreground">Reading network configuration…</p>;
  }
  const interfaces = netconfig.dataUpdatedAt >= shownAt ? netconfig.data : undefined;
  // A failed re-read keeps the cards: their typed forms, scan results and the banners stay.
  if (!interfaces) return error && <ReadFailure error={error} className="mt-2" />;
  const addresses = devices?.find((d) => keyOf(d) === deviceKey)?.addresses ?? [];
  const reach = reachOf(addresses, interfaces);
  const eth = interfaces.filter((i) => i.type === "eth");
  const wlan = interfaces.filter((i) => i.type === "wlan");
  return (
    <div className="mt-2 flex flex-col gap-5">
      {error && <ReadFailure error={error} />}
      <Banners error={banners.error} info={banners.info} />
      {eth.map((iface) => (
        <EthernetCard key={iface.code} deviceKey={deviceKey} iface={iface} addresses={addresses} reach={reach} banners={banners} />
      ))}
      {wlan.map((iface) => (
        <WifiCard key={iface.code} deviceKey={deviceKey} iface={iface} reach={reach} banners={banners} />
      ))}
      {interfaces.length === 0 && <p className="text-sm text-muted-foreground">No configurable interfaces reported.</p>}
    </div>
  );
}

function ReadFailure({ error, className }: { error: Error; className?: string }) {
  return (
    <Alert variant="destructive" role="alert" className={className}>
      <AlertTitle className="font-normal">
        {`Couldn't read network configuration: ${failureText(error)}`}
      </AlertTitle>
    </Alert>
  );
}
