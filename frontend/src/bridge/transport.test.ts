import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { events } from "./events";
import { EventHandlers, unclaimedHoldMs } from "./transport";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function listen(handlers: EventHandlers, name: string) {
  const seen: unknown[] = [];
  const stop = handlers.add(name, (item) => seen.push(item));
  return { seen, stop };
}

// A session's first output may come before the call that opened it has answered with its id.
describe("events of a session nobody listens to yet", () => {
  it.each([events.termData("term-1"), events.termExit("term-1"), events.logsData("logs-2"), events.logsExit("logs-2")])(
    "%s: are held and handed, in order and once, to the first listener that comes in time",
    (name) => {
      const handlers = new EventHandlers();
      handlers.dispatch(name, ["a"]);
      vi.advanceTimersByTime(unclaimedHoldMs / 2);
      handlers.dispatch(name, ["b"]);
      vi.advanceTimersByTime(unclaimedHoldMs / 2);
      const first = listen(handlers, name);
      handlers.dispatch(name, ["c"]);
      expect(first.seen).toEqual(["a", "b", "c"]);
      expect(listen(handlers, name).seen).toEqual([]);
    },
  );

  it("are dropped when nobody has claimed them in time; other events are never held", () => {
    const handlers = new EventHandlers();
    handlers.dispatch(events.termData("term-1"), ["early"]);
    handlers.dispatch(events.scanDone, [3]);
    vi.advanceTimersByTime(unclaimedHoldMs + 1);
    handlers.dispatch(events.logsData("logs-2"), ["another session"]);
    expect(listen(handlers, events.termData("term-1")).seen).toEqual([]);
    expect(listen(handlers, events.scanDone).seen).toEqual([]);
  });

  it("count as nobody's again once the last listener of their session has gone", () => {
    const handlers = new EventHandlers();
    const name = events.termData("term-1");
    const a = listen(handlers, name);
    const b = listen(handlers, name);
    a.stop();
    handlers.dispatch(name, ["to b"]);
    b.stop();
    handlers.dispatch(name, ["after both"]);
    expect(b.seen).toEqual(["to b"]);
    expect(listen(handlers, name).seen).toEqual(["after both"]);
  });
});
