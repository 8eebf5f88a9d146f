import {
  focusManager,
  MutationObserver,
  onlineManager,
  QueryObserver,
  type QueryClient,
  type QueryObserverOptions,
} from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBridge } from "@/test/fake-bridge";
import { createQueryClient, keys, queries, retryWait } from "./queries";

let client: QueryClient;
const tick = (ms: number) => vi.advanceTimersByTimeAsync(ms);

beforeEach(() => {
  vi.useFakeTimers();
  client = createQueryClient();
  client.mount();
});

afterEach(() => {
  client.unmount();
  client.clear();
  focusManager.setFocused(undefined);
  onlineManager.setOnline(true);
  vi.useRealTimers();
});

function watch<T, K extends readonly unknown[]>(options: QueryObserverOptions<T, Error, T, T, K>) {
  const observer = new QueryObserver(client, options);
  const stop = observer.subscribe(() => {});
  return { observer, stop };
}

describe("read cache", () => {
  it("calls off a device-list read that a newer one overtook", async () => {
    const signals: AbortSignal[] = [];
    const answers: ((list: []) => void)[] = [];
    const { bridge } = fakeBridge();
    const calls = bridge.abortable;
    bridge.abortable = (signal) => {
      signals.push(signal);
      return { ...calls(signal), ListDevices: () => new Promise((done) => answers.push(done)) } as ReturnType<typeof calls>;
    };
    const { observer, stop } = watch(queries.devices(bridge));
    await tick(0);
    answers[0]?.([]);
    await tick(0);
    // A scan's announcements, one after another: each read overtakes the one before.
    void client.invalidateQueries({ queryKey: keys.devices });
    await tick(0);
    void client.invalidateQueries({ queryKey: keys.devices });
    await tick(0);
    expect(signals.map((s) => s.aborted)).toEqual([false, true, false]);
    answers[2]?.([]);
    await tick(0);
    expect(observer.getCurrentResult()).toMatchObject({ data: [], fetchStatus: "idle" });
    stop();
  });

  it("retries a failed read 3 times after 1, 2 and 4 seconds, then shows the error", async () => {
    const read = vi.fn().mockRejectedValue(new Error("device is not reachable"));
    const { observer } = watch({ queryKey: keys.devices, queryFn: read });
    await tick(0);
    const callsAt = async (ms: number, expected: number) => {
      await tick(ms);
      expect(read).toHaveBeenCalledTimes(expected);
    };
    await callsAt(999, 1);
    await callsAt(1, 2);
    await callsAt(1999, 2);
    await callsAt(1, 3);
    await callsAt(3999, 3);
    expect(observer.getCurrentResult().status).toBe("pending");
    await callsAt(1, 4);
    await tick(60_000);
    expect(read).toHaveBeenCalledTimes(4);
    expect(observer.getCurrentResult().error?.message).toBe("device is not reachable");
  });

  it("caps the retry wait at 30 seconds", () => {
    expect([0, 1, 2, 4, 5, 12].map(retryWait)).toEqual([1000, 2000, 4000, 16_000, 30_000, 30_000]);
  });

  it("is stale at once and reads again on focus and on reconnect", async () => {
    const read = vi.fn(() => []);
    const { bridge } = fakeBridge({ ListDevices: read });
    const { observer } = watch(queries.devices(bridge));
    await tick(0);
    expect(observer.getCurrentResult().isStale).toBe(true);
    focusManager.setFocused(false);
    focusManager.setFocused(true);
    await tick(0);
    expect(read).toHaveBeenCalledTimes(2);
    onlineManager.setOnline(false);
    onlineManager.setOnline(true);
    await tick(0);
    expect(read).toHaveBeenCalledTimes(3);
  });

  it("drops an entry that no view showed for 5 minutes", async () => {
    const { bridge } = fakeBridge({ ListDevices: () => [] });
    const { stop } = watch(queries.devices(bridge));
    await tick(0);
    stop();
    await tick(5 * 60_000 - 1);
    expect(client.getQueryData(keys.devices)).toEqual([]);
    await tick(1);
    expect(client.getQueryCache().find({ queryKey: keys.devices })).toBeUndefined();
  });

  it("throws away a running read when the entry is invalidated and has a result", async () => {
    const answers: ((v: string[]) => void)[] = [];
    const read = vi.fn(() => new Promise<string[]>((resolve) => answers.push(resolve)));
    const { observer } = watch({ queryKey: ["devices"], queryFn: read });
    await tick(0);
    answers[0]?.(["first"]);
    await tick(0);
    void client.invalidateQueries({ queryKey: ["devices"] });
    await tick(0);
    void client.invalidateQueries({ queryKey: ["devices"] });
    await tick(0);
    expect(read).toHaveBeenCalledTimes(3);
    answers[1]?.(["thrown away"]);
    answers[2]?.(["latest"]);
    await tick(0);
    expect(observer.getCurrentResult().data).toEqual(["latest"]);
  });

  it("lets a first read go on when the entry is invalidated before it has a result", async () => {
    const read = vi.fn(() => new Promise<string[]>(() => {}));
    watch({ queryKey: ["devices"], queryFn: read });
    await tick(0);
    void client.invalidateQueries({ queryKey: ["devices"] });
    await tick(0);
    expect(read).toHaveBeenCalledTimes(1);
  });

  it("does not retry the network and remote-support reads", async () => {
    const { bridge } = fakeBridge({
      NetworkConfig: () => Promise.reject(new Error("device is not connected")),
      RemoteSupportHistory: () => Promise.reject(new Error("unknown device")),
    });
    const net = watch(queries.netconfig(bridge, "S1")).observer;
    const history = watch(queries.supportHistory(bridge, "S1")).observer;
    await tick(0);
    expect(net.getCurrentResult().error?.message).toBe("device is not connected");
    expect(history.getCurrentResult().error?.message).toBe("unknown device");
  });

  it("re-reads the support status every 3 seconds only while consent is active", async () => {
    let active = true;
    const { bridge } = fakeBridge({ RemoteSupportStatus: () => ({ consent_active: active }) });
    const read = vi.spyOn(bridge, "RemoteSupportStatus");
    watch(queries.supportStatus(bridge, "S1"));
    await tick(0);
    await tick(3000);
    expect(read).toHaveBeenCalledTimes(2);
    active = false;
    await tick(3000);
    expect(read).toHaveBeenCalledTimes(3);
    await tick(30_000);
    expect(read).toHaveBeenCalledTimes(3);
    focusManager.setFocused(false);
    focusManager.setFocused(true);
    onlineManager.setOnline(false);
    onlineManager.setOnline(true);
    await tick(0);
    expect(read).toHaveBeenCalledTimes(3);
  });

  it("runs an action at once while the page thinks it is offline, and never retries it", async () => {
    onlineManager.setOnline(false);
    const start = vi.fn().mockRejectedValue(new Error("device is not connected"));
    const action = new MutationObserver(client, { mutationFn: start });
    const settled = action.mutate(undefined).catch((err: unknown) => err);
    await tick(0);
    expect(start).toHaveBeenCalledTimes(1);
    await tick(60_000);
    expect(start).toHaveBeenCalledTimes(1);
    expect(await settled).toEqual(new Error("device is not connected"));
    expect(action.getCurrentResult().error?.message).toBe("device is not connected");
  });

  it("reads and retries at once while the page thinks it is offline: every read goes to this PC's core", async () => {
    onlineManager.setOnline(false);
    let answers = 0;
    const read = vi.fn(() => (++answers === 1 ? Promise.reject(new Error("core busy")) : []));
    const { bridge } = fakeBridge({ ListDevices: read });
    const { observer } = watch(queries.devices(bridge));
    await tick(0);
    expect(read).toHaveBeenCalledTimes(1);
    await tick(1000);
    expect(read).toHaveBeenCalledTimes(2);
    expect(observer.getCurrentResult().data).toEqual([]);
  });
});
