// How calls and events travel; the rest of the page only sees the bridge client.

export type EventHandler = (...payload: unknown[]) => void;
export type Unsubscribe = () => void;

export interface Transport {
  // Resolves with the operation's result, rejects with an Error carrying the core's message.
  call(name: string, args: unknown[]): Promise<unknown>;
  subscribe(name: string, handler: EventHandler): Unsubscribe;
}

// Handlers by event name, shared by both transports.
export class EventHandlers {
  private readonly byName = new Map<string, Set<EventHandler>>();

  add(name: string, handler: EventHandler): { first: boolean; remove: Unsubscribe } {
    let set = this.byName.get(name);
    const first = set === undefined;
    if (!set) {
      set = new Set();
      this.byName.set(name, set);
    }
    // A wrapper so that subscribing the same function twice yields two subscriptions.
    const entry: EventHandler = (...payload) => handler(...payload);
    set.add(entry);
    return {
      first,
      remove: () => {
        set.delete(entry);
      },
    };
  }

  dispatch(name: string, payload: unknown[]): void {
    const set = this.byName.get(name);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler(...payload);
      } catch (err) {
        console.error(`handler of ${name} failed`, err);
      }
    }
  }
}

export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return String(err);
}
