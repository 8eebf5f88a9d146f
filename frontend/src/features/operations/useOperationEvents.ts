import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import type { Bridge } from "@/bridge/client";
import { useBridge } from "@/bridge/context";
import { events } from "@/bridge/events";
import { streamResumed } from "@/bridge/transport";
import type { OperationState } from "@/bridge/types";
import { useEvent } from "@/hooks/useEvent";
import { notifyEnd } from "@/lib/notify";
import { isOperationActive, outcomeOf } from "@/lib/operation";
import { keys, queries } from "@/lib/queries";
import { applyOperationEvent } from "./operation-events";
import { panelTitle } from "./panel-title";
import { statusLook } from "./status-badge";

// The frame listens for the page's whole life.
export function useOperationEvents(): void {
  const client = useQueryClient();
  const bridge = useBridge();
  const apply = (state: unknown) => applyOperationEvent(client, state);
  useEvent(streamResumed, () => readRunningAgain(client, bridge));
  useEvent(events.opProgress, apply);
  useEvent(events.opDone, (state: unknown) => {
    apply(state);
    notifyOperationEnd(state as OperationState);
  });
}

// The list's marks come from entries no view reads, which reading every watched entry again misses:
// an operation whose end was lost would show as running until the entry is dropped.
function readRunningAgain(client: QueryClient, bridge: Bridge): void {
  for (const query of client.getQueryCache().findAll({ queryKey: [keys.operation("")[0]] })) {
    if (!isOperationActive(query.state.data as OperationState | undefined)) continue;
    void client.fetchQuery(queries.operation(bridge, String(query.queryKey[1]))).catch(() => {});
  }
}

function notifyOperationEnd(state: OperationState): void {
  if (!state || typeof state !== "object" || !outcomeOf(state)) return;
  const moved = state.addressMoved ? `Back at ${state.address}.` : "";
  notifyEnd(`${state.key}: ${panelTitle(state)} — ${statusLook(state).text}`, state.reason || moved, state.startedAt);
}
