import type { Query, QueryClient, QueryFunctionContext, QueryKey } from "@tanstack/react-query";

// Reads that events overtake, one at a time. The cache keeps only the answer of a read that started
// after the latest event. Starting a read on every event and throwing the older ones away would ask the
// core once per event while a scan announces hundreds of devices, every answer the whole list. So while
// a read of an entry that already holds a result runs, an event only marks that read overtaken; when
// its answer comes, the answer is thrown away and one new read starts. The entry still ends with a
// read that started after the last event.

const overtaken = new WeakSet<Query>();
const meta = { rereadWhenOvertaken: true };

// The query function and tag of an entry whose reads events may overtake.
export function rereadWhenOvertaken<T>(read: () => Promise<T>) {
  return {
    meta,
    queryFn: async ({ client, queryKey, signal }: QueryFunctionContext<QueryKey>): Promise<T> => {
      const query = client.getQueryCache().find({ queryKey, exact: true });
      for (;;) {
        if (query) overtaken.delete(query);
        const answer = await read();
        // A cancelled read's answer is dropped by the cache anyway; the read that replaced it is current.
        if (signal.aborted || !query || !overtaken.has(query)) return answer;
      }
    },
  };
}

// Marks the entries under queryKey invalid, as after an event.
export function markInvalid(client: QueryClient, queryKey: QueryKey): void {
  for (const query of client.getQueryCache().findAll({ queryKey })) {
    const { fetchStatus, data } = query.state;
    if (query.meta?.rereadWhenOvertaken === true && fetchStatus === "fetching" && data !== undefined) {
      overtaken.add(query);
    } else {
      // Without a result yet, the running read goes on and answers (the cache's own rule).
      void client.invalidateQueries({ queryKey: query.queryKey, exact: true });
    }
  }
}
