import { EventHandlers, errorText, type Transport } from "./transport";

// The window's script-message handlers: "bridge" answers calls, "events" hears that the page listens.
export interface NativeHandler {
  postMessage(message: string): Promise<unknown> | void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, NativeHandler | undefined> };
    // The window delivers each event by calling this.
    __fixdeskEvent?: (name: string, payload: unknown[]) => void;
  }
}

export function nativeHandlers(): { bridge: NativeHandler; events: NativeHandler } | undefined {
  const handlers = window.webkit?.messageHandlers;
  const bridge = handlers?.bridge;
  const events = handlers?.events;
  return bridge && events ? { bridge, events } : undefined;
}

export function nativeTransport(handlers: { bridge: NativeHandler; events: NativeHandler }): Transport {
  const listeners = new EventHandlers();
  window.__fixdeskEvent = (name, payload) => listeners.dispatch(name, payload);
  let readySent = false;

  return {
    async call(name, args, signal) {
      let reply: unknown;
      try {
        reply = await handlers.bridge.postMessage(JSON.stringify({ name, args }));
      } catch (err) {
        throw new Error(errorText(err));
      }
      // The window's answer cannot be called off, but a newer read has overtaken it: skip its parse.
      signal?.throwIfAborted();
      return typeof reply === "string" ? (JSON.parse(reply) as unknown) : null;
    },
    subscribe(name, handler) {
      const remove = listeners.add(name, handler);
      if (!readySent) {
        readySent = true;
        // The window holds events back until the page listens; wait for the other views mounted
        // in the same pass to subscribe too.
        setTimeout(() => void handlers.events.postMessage("ready"), 0);
      }
      return remove;
    },
  };
}
