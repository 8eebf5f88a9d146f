import { device, operationState } from "./answers";
import { events } from "./events";
import { operationNames, operations, type Calls } from "./operations";
import type { EventHandler, Transport, Unsubscribe } from "./transport";

// Events whose payload is a record with lists that the core may write as null.
const eventPayloads: Record<string, (item: unknown) => unknown> = {
  [events.scanDeviceFound]: device,
  [events.deviceUpdated]: device,
  [events.opProgress]: operationState,
  [events.opDone]: operationState,
};

// One function per bound operation, named after it, arguments in order; all of them made from the
// table of operations.
export function createBridge(transport: Transport): Calls & {
  // The same calls, given up once signal aborts (a read that a newer one has overtaken).
  abortable: (signal: AbortSignal) => Calls;
  // Registers handler for every future event of that name; the result removes it.
  subscribe: (name: string, handler: EventHandler) => Unsubscribe;
} {
  const makeCalls = (signal?: AbortSignal): Calls => {
    const calls: Record<string, (...args: unknown[]) => Promise<unknown>> = {};
    for (const name of operationNames) {
      const { read, quiet } = operations[name];
      calls[name] = async (...args) => {
        try {
          const answer = await transport.call(name, args, signal);
          signal?.throwIfAborted();
          return read(answer);
        } catch (err) {
          // No view waits for this failure: it must not surface as an unhandled rejection.
          if (quiet) return undefined;
          throw err;
        }
      };
    }
    return calls as Calls;
  };
  return {
    ...makeCalls(),
    abortable: makeCalls,
    subscribe: (name, handler) => {
      const read = eventPayloads[name];
      if (!read) return transport.subscribe(name, handler);
      return transport.subscribe(name, (first, ...rest) => handler(read(first), ...rest));
    },
  };
}

export type Bridge = ReturnType<typeof createBridge>;
