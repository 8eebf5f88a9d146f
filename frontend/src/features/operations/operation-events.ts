import type { QueryClient } from "@tanstack/react-query";
import type { OperationState } from "@/bridge/types";
import { keys } from "@/lib/queries";

// The event's state replaces the cache entry as it is; a finished one also changes the list.
export function applyOperationEvent(client: QueryClient, payload: unknown): void {
  if (!payload || typeof payload !== "object") return;
  const state = payload as OperationState;
  if (typeof state.key !== "string" || state.key === "") return;
  const entry = keys.operation(state.key);
  // A read under way started before this event and would overwrite it with older news. The
  // cancellation takes effect at once, so the write below is the entry's last word.
  void client.cancelQueries({ queryKey: entry, exact: true });
  client.setQueryData(entry, state);
  if (state.phase === "finished") void client.invalidateQueries({ queryKey: keys.devices });
}
