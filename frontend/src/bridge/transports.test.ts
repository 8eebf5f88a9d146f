import { afterEach, describe, expect, it, vi } from "vitest";
import { createBridge } from "./client";
import { events } from "./events";
import { httpTransport, reconnectMs } from "./http";
import { nativeTransport } from "./native";
import { streamResumed } from "./transport";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function reply(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

describe("browser-mode transport", () => {
  it("posts the arguments as a JSON array with the token and yields the result or the error text", async () => {
    const fetch = vi
      .fn()
      .mockResolvedValueOnce(reply(200, true))
      .mockResolvedValueOnce(reply(200, null))
      .mockResolvedValueOnce(reply(422, { error: "device is not connected" }));
    vi.stubGlobal("fetch", fetch);
    const bridge = createBridge(httpTransport("s3cret"));
    await expect(bridge.CheckPassword("pw")).resolves.toBe(true);
    await expect(bridge.StartRecover("VF-1", "rc", true)).resolves.toBeUndefined();
    await expect(bridge.Connect("VF-1")).rejects.toThrow(/^device is not connected$/);
    expect(fetch.mock.calls[0]).toEqual([
      "/api/call/CheckPassword",
      expect.objectContaining({
        method: "POST",
        headers: expect.objectContaining({ Authorization: "Bearer s3cret" }),
        body: '["pw"]',
        keepalive: true,
      }),
    ]);
    expect(fetch.mock.calls[1]?.[1].body).toBe('["VF-1","rc",true]');
  });

  it("opens one event stream and hands each event's payload items to the handlers, however the text is cut", async () => {
    const stream = eventStream();
    const open = vi.fn((_url: string) => Promise.resolve(new Response(stream.body, { status: 200 })));
    const bridge = createBridge(httpTransport("t k", open));
    const seen: unknown[][] = [];
    bridge.subscribe("scan:done", (...p) => seen.push(p));
    const off = bridge.subscribe("scan:done", (...p) => seen.push(["second", ...p]));
    bridge.subscribe("op:done", () => {});
    expect(open).toHaveBeenCalledTimes(1);
    expect(open.mock.calls[0]?.[0]).toBe("/api/events?token=t%20k");
    await stream.send(":\n\nevent: scan:done\nda", "ta: [3]\n", "\nevent: term:data:term-1\ndata: [\"aGk=\"]\r\n\r\n");
    off();
    await stream.send("event: scan:done\ndata: [4]\n\n");
    expect(seen).toEqual([[3], ["second", 3], [4]]);
    // A session's output that came before its view listened is there for it.
    const early: unknown[] = [];
    bridge.subscribe("term:data:term-1", (p) => early.push(p));
    expect(early).toEqual(["aGk="]);
  });

  it.each([
    ["opens the stream again after it ended", 200, 2],
    ["does not ask again with a refused token", 401, 1],
  ])("%s", async (_, status, opened) => {
    vi.useFakeTimers();
    const open = vi.fn((_url: string) => Promise.resolve(new Response(status === 200 ? "" : "{}", { status })));
    createBridge(httpTransport("t", open)).subscribe("scan:done", () => {});
    await vi.advanceTimersByTimeAsync(reconnectMs - 1);
    expect(open).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(open).toHaveBeenCalledTimes(opened);
  });

  it("tells the page when the stream was opened again, as what was sent meanwhile is lost", async () => {
    vi.useFakeTimers();
    const open = vi.fn((_url: string) => Promise.resolve(new Response("", { status: 200 })));
    const bridge = createBridge(httpTransport("t", open));
    let resumed = 0;
    bridge.subscribe(streamResumed, () => resumed++);
    await vi.advanceTimersByTimeAsync(0);
    expect(resumed).toBe(0);
    await vi.advanceTimersByTimeAsync(reconnectMs);
    expect(open).toHaveBeenCalledTimes(2);
    expect(resumed).toBe(1);
  });
});

// A response body the test writes to, a piece at a time, each read before the next is sent.
function eventStream() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
  const send = async (...pieces: string[]) => {
    for (const piece of pieces) {
      controller.enqueue(new TextEncoder().encode(piece));
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  };
  return { body, send };
}

describe("per-session events", () => {
  it("leave nothing listening on the event stream once their views have stopped listening", () => {
    const listening = new Set<string>();
    vi.stubGlobal(
      "EventSource",
      class {
        addEventListener(name: string) {
          listening.add(name);
        }
        removeEventListener(name: string) {
          listening.delete(name);
        }
        close() {}
      },
    );
    // An event stream that has not answered yet.
    vi.stubGlobal("fetch", vi.fn(() => new Promise(() => {})));
    const bridge = createBridge(httpTransport("t"));
    for (const name of [events.termData("term-1"), events.logsData("logs-2"), events.termData("term-3")]) {
      const stop = bridge.subscribe(name, () => {});
      stop();
    }
    expect([...listening]).toEqual([]);
  });
});

describe("window transport", () => {
  it("sends calls to the native handler, rejects with its text, and says ready once the page listens", async () => {
    vi.useFakeTimers();
    const posted: string[] = [];
    const bridgeHandler = {
      postMessage: vi.fn(async (message: string) => {
        const { name } = JSON.parse(message) as { name: string };
        if (name === "Connect") throw new Error("device is not reachable");
        return "[]";
      }),
    };
    const events = { postMessage: (m: string) => void posted.push(m) };
    const bridge = createBridge(nativeTransport({ bridge: bridgeHandler, events }));
    await expect(bridge.ListDevices()).resolves.toEqual([]);
    await expect(bridge.Connect("VF-1")).rejects.toThrow(/^device is not reachable$/);
    expect(bridgeHandler.postMessage).toHaveBeenCalledWith('{"name":"ListDevices","args":[]}');

    const seen: unknown[] = [];
    bridge.subscribe("op:progress", (s) => seen.push(s));
    bridge.subscribe("op:done", (s) => seen.push(s));
    expect(posted).toEqual([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(posted).toEqual(["ready"]);
    window.__fixdeskEvent?.("op:progress", [{ key: "VF-1" }]);
    window.__fixdeskEvent?.("scan:started", []);
    expect(seen).toEqual([{ key: "VF-1" }]);
  });
});
