import { createBridge, type Bridge } from "@/bridge/client";
import { EventHandlers, type Transport } from "@/bridge/transport";

// A bridge whose calls go to the given handlers and whose events the test emits.
export function fakeBridge(handlers: Record<string, (...args: unknown[]) => unknown> = {}): {
  bridge: Bridge;
  emit: (name: string, ...payload: unknown[]) => void;
  calls: { name: string; args: unknown[] }[];
} {
  const listeners = new EventHandlers();
  const calls: { name: string; args: unknown[] }[] = [];
  const transport: Transport = {
    call: async (name, args) => {
      calls.push({ name, args });
      const handler = handlers[name];
      if (!handler) throw new Error(`unexpected call ${name}`);
      return handler(...args);
    },
    subscribe: (name, handler) => listeners.add(name, handler),
  };
  return { bridge: createBridge(transport), emit: (name, ...payload) => listeners.dispatch(name, payload), calls };
}
