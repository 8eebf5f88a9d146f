import { useMemo, useState } from "react";
import { useBridge } from "@/bridge/context";
import { events } from "@/bridge/events";
import { Alert, AlertTitle } from "@/components/ui/alert";
import { useLiveSession } from "@/hooks/useLiveSession";
import { failureText } from "@/lib/text";
import { LogBox } from "./LogBox";
import { LineFilter } from "./line-filter";
import { LogBuffer } from "./log-buffer";
import { LogToolbar } from "./LogToolbar";
import { useFrameSnapshot } from "./useFrameSnapshot";

// The device's journal, followed for as long as the view is shown; the lines go with the view.
export function LiveLogsView({ deviceKey }: { deviceKey: string }) {
  const bridge = useBridge();
  const [buffer] = useState(() => new LogBuffer());
  // Why the stream could not be started; no lines will come.
  const [failure, setFailure] = useState("");
  useLiveSession(deviceKey, {
    open: () => bridge.StartLogs(deviceKey),
    close: (id) => void bridge.StopLogs(id),
    attach: (id) => bridge.subscribe(events.logsData(id), (text) => buffer.add(typeof text === "string" ? text : "")),
    failed: (err) => setFailure(failureText(err)),
  });
  const state = useFrameSnapshot(buffer);
  const [filter, setFilter] = useState("");
  const [lineFilter] = useState(() => new LineFilter());
  const drawn = useMemo(() => lineFilter.drawn(state, filter), [lineFilter, state, filter]);
  // The same functions every frame, so the toolbar's controls are not drawn again with the lines.
  const actions = useMemo(
    () => ({
      onPauseOrResume: () => (buffer.snapshot().paused ? buffer.resume() : buffer.pause()),
      onClear: () => buffer.clear(),
      onExport: () => void bridge.SaveLog(buffer.exportText()),
      onSave: () => void bridge.SaveLog(buffer.receivedText()),
    }),
    [buffer, bridge],
  );
  return (
    <div className="mt-2 flex flex-col gap-2">
      <LogToolbar
        filter={filter}
        onFilter={setFilter}
        paused={state.paused}
        {...actions}
        drawnCount={drawn.count}
      />
      {failure ? (
        <Alert variant="destructive" role="alert">
          <AlertTitle className="font-normal">{`Couldn't start the live logs: ${failure}`}</AlertTitle>
        </Alert>
      ) : (
        <LogBox drawn={drawn} paused={state.paused} />
      )}
    </div>
  );
}
