import { describe, expect, it, vi } from "vitest";
import { openLiveSession } from "./live-session";

// An open call the test answers when it likes, and a record of what the session was asked to do.
function setUp() {
  let answer!: { resolve: (id: string) => void; reject: (err: unknown) => void };
  const log: string[] = [];
  const failed = vi.fn();
  const end = openLiveSession({
    open: () => new Promise<string>((resolve, reject) => (answer = { resolve, reject })),
    close: (id) => log.push(`close ${id}`),
    attach: (id) => {
      log.push(`attach ${id}`);
      return () => log.push(`detach ${id}`);
    },
    failed,
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { answer, log, failed, end, settle };
}

describe("a live session", () => {
  it("is used once its id arrives, and detached before it is closed when the view goes", async () => {
    const s = setUp();
    s.answer.resolve("term-1");
    await s.settle();
    expect(s.log).toEqual(["attach term-1"]);
    s.end();
    expect(s.log).toEqual(["attach term-1", "detach term-1", "close term-1"]);
  });

  it("is closed when the page goes away (a reload or a closed tab), once", async () => {
    const s = setUp();
    s.answer.resolve("term-1");
    await s.settle();
    window.dispatchEvent(new Event("pagehide"));
    expect(s.log).toEqual(["attach term-1", "detach term-1", "close term-1"]);
    s.end();
    window.dispatchEvent(new Event("pagehide"));
    expect(s.log).toHaveLength(3);
  });

  it("whose id arrives after the view has gone is closed at once and never used", async () => {
    const s = setUp();
    s.end();
    expect(s.log).toEqual([]);
    s.answer.resolve("logs-2");
    await s.settle();
    expect(s.log).toEqual(["close logs-2"]);
  });

  it("that fails to open is reported while the view is there, and has nothing to close", async () => {
    const s = setUp();
    s.answer.reject(new Error("device is not connected"));
    await s.settle();
    expect(s.failed).toHaveBeenCalledWith(new Error("device is not connected"));
    s.end();
    expect(s.log).toEqual([]);
  });

  it("that fails after the view has gone reports nothing", async () => {
    const s = setUp();
    s.end();
    s.answer.reject(new Error("device is not connected"));
    await s.settle();
    expect(s.failed).not.toHaveBeenCalled();
    expect(s.log).toEqual([]);
  });
});
