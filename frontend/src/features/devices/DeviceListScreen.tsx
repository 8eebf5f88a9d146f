import { useQuery } from "@tanstack/react-query";
import { useBridge } from "@/bridge/context";
import { deviceListEvents } from "@/bridge/events";
import { PageHeading } from "@/components/PageHeading";
import { useInvalidateOn } from "@/hooks/useInvalidateOn";
import { keys, queries } from "@/lib/queries";
import { AddByAddressDialog } from "./AddByAddressDialog";
import { DeviceList } from "./DeviceList";
import { ScanControl } from "./ScanControl";
import { useFoundDevices } from "./useFoundDevices";
import { useOnAppear } from "./useOnAppear";

// The route "/": every device the core knows, the scan, and adding a device by address.
export function DeviceListScreen() {
  const bridge = useBridge();
  const { data: devices, isError } = useQuery(queries.devices(bridge));
  useInvalidateOn(deviceListEvents, [keys.devices]);
  useFoundDevices();
  useOnAppear();
  const count = devices?.length ?? 0;
  return (
    <section>
      <div className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <PageHeading className="tracking-tight">Devices</PageHeading>
          <p className="text-sm text-muted-foreground">{`${count} discovered`}</p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <AddByAddressDialog />
          <ScanControl hasDevices={count > 0} />
        </div>
      </div>
      <div className="mt-6">
        <DeviceList devices={devices} failed={isError} />
      </div>
    </section>
  );
}
