import type { QueryClient } from "@tanstack/react-query";
import type { OperationState } from "@/bridge/types";
import { keys } from "@/lib/queries";

export const operationEvents = ["op:progress", "op:done"] as const;

// The event's state replaces the cache entry as it is; a finished one also changes the list.
export function applyOperationEvent(client: QueryClient, payload: unknown): void {
  if (!payload || typeof payload !== "object") return;
  const state = payload as OperationState;
  if (typeof state.key !== "string" || state.key === "") return;
  client.setQueryData(keys.operation(state.key), state);
  if (state.phase === "finished") void client.invalidateQueries({ queryKey: keys.devices });
}
