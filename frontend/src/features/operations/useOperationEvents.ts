import { useQueryClient } from "@tanstack/react-query";
import { events } from "@/bridge/events";
import type { OperationState } from "@/bridge/types";
import { useEvent } from "@/hooks/useEvent";
import { notifyEnd } from "@/lib/notify";
import { outcomeOf } from "@/lib/operation";
import { applyOperationEvent } from "./operation-events";
import { panelTitle } from "./panel-title";
import { statusLook } from "./status-badge";

// The frame listens for the page's whole life.
export function useOperationEvents(): void {
  const client = useQueryClient();
  const apply = (state: unknown) => applyOperationEvent(client, state);
  useEvent(events.opProgress, apply);
  useEvent(events.opDone, (state: unknown) => {
    apply(state);
    notifyOperationEnd(state as OperationState);
  });
}

function notifyOperationEnd(state: OperationState): void {
  if (!state || typeof state !== "object" || !outcomeOf(state)) return;
  const moved = state.addressMoved ? `Back at ${state.address}.` : "";
  notifyEnd(`${state.key}: ${panelTitle(state)} — ${statusLook(state).text}`, state.reason || moved, state.startedAt);
}
