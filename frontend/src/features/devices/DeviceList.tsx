import { useNavigate } from "@tanstack/react-router";
import { memo, useCallback, useState } from "react";
import { deviceKey, type Device } from "@/bridge/types";
import { LiveRegion } from "@/components/LiveRegion";
import { useActiveOperations } from "@/features/operations";
import { usePacedList } from "@/hooks/usePacedList";
import { DeviceCard } from "./DeviceCard";
import { DeviceTable } from "./DeviceTable";
import type { ListView } from "./list-view";
import type { Selection } from "./useSelection";

interface Props {
  // In the chosen order.
  devices: Device[] | undefined;
  // The keys of the devices the search leaves out.
  hidden: ReadonlySet<string>;
  view: ListView;
  failed: boolean;
  search: string;
  selection: Selection;
}

// The list as shown: loading, failed, empty, nothing matching the search, or the devices.
export const DeviceList = memo(function DeviceList({ devices, hidden, view, failed, search, selection }: Props) {
  if (failed) {
    return (
      <Notice role="alert" className="text-destructive">
        Failed to load devices.
      </Notice>
    );
  }
  if (devices === undefined) return <Notice className="text-muted-foreground">Loading devices…</Notice>;
  if (devices.length === 0) return <NoDevices />;
  return (
    <>
      {search && hidden.size === devices.length && (
        <Notice className="text-muted-foreground">{`No devices match “${search}”.`}</Notice>
      )}
      <Devices all={devices} hidden={hidden} view={view} selection={selection} />
    </>
  );
});

function Notice({ className, children, role }: { className: string; children: string; role?: "alert" }) {
  return (
    <p role={role} className={`py-12 text-center ${className}`}>
      {children}
    </p>
  );
}

function NoDevices() {
  return (
    <div className="rounded-[14px] border border-dashed border-border p-12 text-center">
      <p className="font-medium">No devices found</p>
      <p className="mt-1 text-sm text-muted-foreground">Run a network scan, or add a device by address.</p>
    </div>
  );
}

// A scan that finds hundreds of devices at once: they join the page over a few frames.
const devicesPerFrame = 12;

function Devices({
  all,
  hidden,
  view,
  selection,
}: {
  all: Device[];
  hidden: ReadonlySet<string>;
  view: ListView;
  selection: Selection;
}) {
  const devices = usePacedList(all, deviceKey, devicesPerFrame);
  const operations = useActiveOperations();
  const navigate = useNavigate();
  const [selected, setSelected] = useState<string | undefined>();
  // One function for every card or row, so that one whose device did not change is not drawn again.
  const open = useCallback(
    (key: string) => {
      setSelected(key);
      void navigate({ to: "/device/$serial", params: { serial: key } });
    },
    [navigate],
  );
  // One voice for every copy button.
  const [copied, setCopied] = useState("");
  return (
    <>
      <LiveRegion role="status" className="sr-only">
        {copied}
      </LiveRegion>
      {view === "table" ? (
        <DeviceTable
          devices={devices}
          operations={operations}
          hidden={hidden}
          selected={selected}
          onOpen={open}
          onCopied={setCopied}
          checked={selection.selected}
          onCheck={selection.toggle}
          onCheckAllShown={selection.setAllShown}
        />
      ) : (
        <div role="list" className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3">
          {devices.map((device, index) => {
            const key = deviceKey(device);
            return (
              // Two keyless records would share the empty key; their place in the list tells them apart.
              <DeviceCard
                key={`${key}#${key === "" ? index : ""}`}
                device={device}
                operation={operations.get(key)}
                hidden={hidden.has(key)}
                selected={selected === key}
                onOpen={open}
                onCopied={setCopied}
              />
            );
          })}
        </div>
      )}
    </>
  );
}
