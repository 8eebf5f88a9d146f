import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useMemo, useSyncExternalStore } from "react";
import type { OperationState } from "@/bridge/types";
import { isOperationActive } from "@/lib/operation";
import { keys } from "@/lib/queries";

// The operations running now, by device key, as the core's events told them. One watcher of the
// cache for a whole list: an entry or a watcher per listed device would make every read of the list
// search them all.
export function useActiveOperations(): ReadonlyMap<string, OperationState> {
  const client = useQueryClient();
  const store = useMemo(() => activeOperationsStore(client), [client]);
  return useSyncExternalStore(store.subscribe, store.snapshot);
}

const operationRoot = keys.operation("")[0];

function activeOperationsStore(client: QueryClient) {
  const cache = client.getQueryCache();
  let current: ReadonlyMap<string, OperationState> = new Map();
  let stale = true;
  const read = (): ReadonlyMap<string, OperationState> => {
    const next = new Map<string, OperationState>();
    for (const query of cache.findAll({ queryKey: [operationRoot] })) {
      const state = query.state.data as OperationState | undefined;
      if (isOperationActive(state)) next.set(String(query.queryKey[1]), state as OperationState);
    }
    const same = next.size === current.size && [...next].every(([key, state]) => current.get(key) === state);
    return same ? current : next;
  };
  return {
    subscribe(changed: () => void) {
      return cache.subscribe((event) => {
        if (event.query.queryKey[0] !== operationRoot) return;
        stale = true;
        changed();
      });
    },
    snapshot() {
      if (stale) {
        current = read();
        stale = false;
      }
      return current;
    },
  };
}
