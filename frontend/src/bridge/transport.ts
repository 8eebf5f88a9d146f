import { isSessionEvent } from "./events";

// How calls and events travel; the rest of the page only sees the bridge client.

export type EventHandler = (...payload: unknown[]) => void;
export type Unsubscribe = () => void;

export interface Transport {
  // Resolves with the operation's result, rejects with an Error carrying the core's message. Once
  // signal aborts, the answer is neither waited for nor decoded.
  call(name: string, args: unknown[], signal?: AbortSignal): Promise<unknown>;
  subscribe(name: string, handler: EventHandler): Unsubscribe;
}

// The page's own event, never the core's: browser mode's event stream was opened again after it
// dropped, and whatever the core sent meanwhile is lost.
export const streamResumed = "bridge:resumed";

// A session starts sending before the call that opened it has answered with its id (in browser
// mode the answer and the events even travel on different connections): its events wait this long
// for the view that opened it to listen.
export const unclaimedHoldMs = 5000;

interface Unclaimed {
  since: number;
  payloads: unknown[][];
}

// Handlers by event name, shared by both transports. A name is forgotten with its last handler, so
// that the many sessions of a long day leave nothing behind.
export class EventHandlers {
  private readonly byName = new Map<string, Set<EventHandler>>();
  private readonly unclaimed = new Map<string, Unclaimed>();

  add(name: string, handler: EventHandler): Unsubscribe {
    let set = this.byName.get(name);
    if (!set) {
      set = new Set();
      this.byName.set(name, set);
    }
    // A wrapper so that subscribing the same function twice yields two subscriptions.
    const entry: EventHandler = (...payload) => handler(...payload);
    set.add(entry);
    const held = this.unclaimed.get(name);
    this.unclaimed.delete(name);
    if (held && Date.now() - held.since <= unclaimedHoldMs) {
      for (const payload of held.payloads) deliver(name, entry, payload);
    }
    const handlers = set;
    return () => {
      handlers.delete(entry);
      if (handlers.size === 0 && this.byName.get(name) === handlers) this.byName.delete(name);
    };
  }

  dispatch(name: string, payload: unknown[]): void {
    const set = this.byName.get(name);
    if (set) {
      for (const handler of [...set]) deliver(name, handler, payload);
    } else if (isSessionEvent(name)) {
      this.hold(name, payload);
    }
  }

  private hold(name: string, payload: unknown[]): void {
    const now = Date.now();
    for (const [held, { since }] of this.unclaimed) {
      if (now - since > unclaimedHoldMs) this.unclaimed.delete(held);
    }
    const entry = this.unclaimed.get(name);
    if (entry) entry.payloads.push(payload);
    else this.unclaimed.set(name, { since: now, payloads: [payload] });
  }
}

function deliver(name: string, handler: EventHandler, payload: unknown[]): void {
  try {
    handler(...payload);
  } catch (err) {
    console.error(`handler of ${name} failed`, err);
  }
}

export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return String(err);
}
