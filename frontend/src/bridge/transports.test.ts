import { afterEach, describe, expect, it, vi } from "vitest";
import { createBridge } from "./client";
import { httpTransport } from "./http";
import { nativeTransport } from "./native";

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
      }),
    ]);
    expect(fetch.mock.calls[1]?.[1].body).toBe('["VF-1","rc",true]');
  });

  it("opens one event stream and hands each event's payload items to the handlers", () => {
    const listeners = new Map<string, (e: MessageEvent) => void>();
    const open = vi.fn((_url: string) => ({
      addEventListener: (name: string, fn: (e: MessageEvent) => void) => listeners.set(name, fn),
    }));
    const bridge = createBridge(httpTransport("t k", open as unknown as (url: string) => EventSource));
    const seen: unknown[][] = [];
    bridge.subscribe("scan:done", (...p) => seen.push(p));
    const off = bridge.subscribe("scan:done", (...p) => seen.push(["second", ...p]));
    bridge.subscribe("op:done", () => {});
    expect(open).toHaveBeenCalledTimes(1);
    expect(open.mock.calls[0]?.[0]).toBe("/api/events?token=t%20k");
    listeners.get("scan:done")?.(new MessageEvent("scan:done", { data: "[3]" }));
    off();
    listeners.get("scan:done")?.(new MessageEvent("scan:done", { data: "[4]" }));
    expect(seen).toEqual([[3], ["second", 3], [4]]);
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
