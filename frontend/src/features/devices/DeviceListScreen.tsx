import { useQuery } from "@tanstack/react-query";
import { useDeferredValue, useMemo, useState } from "react";
import { useBridge } from "@/bridge/context";
import { deviceKey } from "@/bridge/types";
import { deviceListEvents } from "@/bridge/events";
import { PageHeading } from "@/components/PageHeading";
import { BatchPanel, SelectionBar } from "@/features/batch";
import { AdminPasswordNotice } from "@/features/settings";
import { useInvalidateOn } from "@/hooks/useInvalidateOn";
import { useRememberedChoice } from "@/hooks/useRememberedChoice";
import { keys, queries } from "@/lib/queries";
import { AddByAddressDialog } from "./AddByAddressDialog";
import { DeviceList } from "./DeviceList";
import { listOrders, listViews, matchesSearch, ordered } from "./list-view";
import { ListToolbar } from "./ListToolbar";
import { ScanControl } from "./ScanControl";
import { useFoundDevices } from "./useFoundDevices";
import { useOnAppear } from "./useOnAppear";
import { useSelection } from "./useSelection";

// The route "/": every device the core knows, the scan, and adding a device by address.
export function DeviceListScreen() {
  const bridge = useBridge();
  const { data: devices, isError } = useQuery(queries.devices(bridge));
  useInvalidateOn(deviceListEvents, [keys.devices]);
  useFoundDevices();
  useOnAppear();
  const count = devices?.length ?? 0;
  const [search, setSearch] = useState("");
  const [order, setOrder] = useRememberedChoice("fixdesk.deviceListOrder", listOrders, "found");
  const [view, setView] = useRememberedChoice("fixdesk.deviceListView", listViews, "cards");
  const listed = useMemo(() => devices && ordered(devices, order), [devices, order]);
  // The box shows a keystroke at once; the list follows in a render of its own, whose style and
  // layout the browser then does once, in the frame, rather than also in the keystroke's own task.
  const filter = useDeferredValue(search);
  // The cards the search leaves out stay in the page, hidden: typing costs no mounting of cards.
  const hidden = useMemo(
    () => new Set((listed ?? []).filter((d) => !matchesSearch(d, filter)).map(deviceKey)),
    [listed, filter],
  );
  const shownCount = count - hidden.size;
  const listedKeys = useMemo(() => (listed ?? []).map(deviceKey), [listed]);
  const shownKeys = useMemo(() => listedKeys.filter((key) => !hidden.has(key)), [listedKeys, hidden]);
  const selection = useSelection(shownKeys);
  const selectedKeys = listedKeys.filter((key) => selection.selected.has(key));
  return (
    <section>
      <div className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <PageHeading className="tracking-tight">Devices</PageHeading>
          <p className="text-sm text-muted-foreground">
            {filter.trim() ? `${count} discovered, ${shownCount} shown` : `${count} discovered`}
          </p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <AddByAddressDialog />
          <ScanControl hasDevices={count > 0} />
        </div>
      </div>
      <div className="mt-6 empty:hidden">
        <AdminPasswordNotice />
      </div>
      <div className="mt-6 empty:hidden">
        <BatchPanel />
      </div>
      {/* There from the start: nothing moves when the list arrives, and the screen's first render,
          before the scan starts, carries the toolbar's cost. */}
      <div className="mt-6">
        <ListToolbar
          search={search}
          onSearch={setSearch}
          order={order}
          onOrder={setOrder}
          view={view}
          onView={setView}
        />
        {view === "table" && (
          <div className="mt-3 empty:hidden">
            <SelectionBar selected={selectedKeys} onClear={selection.clear} />
          </div>
        )}
      </div>
      <div className="mt-6">
        {/* An empty list is told as such, whatever the search. */}
        <DeviceList
          devices={listed}
          hidden={hidden}
          view={view}
          failed={isError}
          search={count > 0 ? filter.trim() : ""}
          selection={selection}
        />
      </div>
    </section>
  );
}
