import { describe, expect, it } from "vitest";
import { fakeBridge } from "@/test/fake-bridge";
import { createBridge } from "./client";
import { operationNames } from "./operations";
import type { Transport } from "./transport";

function failingBridge() {
  const sent: string[] = [];
  const transport: Transport = {
    call: (name) => {
      sent.push(name);
      return Promise.reject(new Error("device is not connected"));
    },
    subscribe: () => () => {},
  };
  return { bridge: createBridge(transport), sent };
}

// The calls whose failure no view waits for.
const dropped = [
  "StartScan",
  "CancelScan",
  "AutoConnect",
  "RefreshVersion",
  "WriteTerminal",
  "ResizeTerminal",
  "CloseTerminal",
  "StopLogs",
  "SaveLog",
];

describe("bridge client", () => {
  it("gives up a call whose signal aborted without touching its answer", async () => {
    let touched = 0;
    const answer = new Proxy([], {
      get: (target, property, receiver) => {
        // A promise resolving to it looks for "then"; the decoder would read the rest.
        if (property !== "then") touched += 1;
        return Reflect.get(target, property, receiver) as unknown;
      },
    });
    let seen: AbortSignal | undefined;
    const controller = new AbortController();
    const transport: Transport = {
      call: (_name, _args, signal) => {
        seen = signal;
        controller.abort();
        return Promise.resolve(answer);
      },
      subscribe: () => () => {},
    };
    await expect(createBridge(transport).abortable(controller.signal).ListDevices()).rejects.toThrow();
    expect(seen).toBe(controller.signal);
    expect(touched).toBe(0);
  });

  it("sends each call under its operation's name", async () => {
    const { bridge, sent } = failingBridge();
    const call = bridge as unknown as Record<string, () => Promise<unknown>>;
    await Promise.allSettled(operationNames.map((name) => call[name]?.()));
    expect(sent).toEqual(operationNames);
  });

  it("drops the failure of exactly the calls no view waits for, and fails the others with the core's text", async () => {
    const { bridge } = failingBridge();
    const call = bridge as unknown as Record<string, () => Promise<unknown>>;
    const outcomes = await Promise.allSettled(operationNames.map((name) => call[name]?.()));
    const quiet = operationNames.filter((_, i) => outcomes[i]?.status === "fulfilled");
    expect(quiet.sort()).toEqual([...dropped].sort());
    for (const outcome of outcomes) {
      if (outcome.status === "rejected") expect(outcome.reason).toEqual(new Error("device is not connected"));
      else expect(outcome.value).toBeUndefined();
    }
  });

  it("passes a dropped call's result on when it succeeds", async () => {
    const { bridge } = fakeBridge({ AutoConnect: () => ({ serial: "VF-1", addresses: ["10.0.0.5"], macs: [] }) });
    await expect(bridge.AutoConnect()).resolves.toMatchObject({ serial: "VF-1" });
  });

  describe("turns lists the core writes as null into empty lists", () => {
    const step = { name: "flash", completed: false, error: "" };
    const { bridge, emit } = fakeBridge({
      ListDevices: () => [{ serial: "VF-1", addresses: null, macs: ["aa:bb"] }],
      ConnectManual: () => ({ serial: "", addresses: ["10.0.0.5"], macs: null }),
      OperationState: () => ({ key: "VF-1", recovery: { steps: null, error: "" }, health: { points: null } }),
      NetworkConfig: () => [{ code: "eth0", dns: null }],
      WifiScan: () => null,
      RemoteSupportHistory: () => null,
    });

    it("in answers", async () => {
      expect(await bridge.ListDevices()).toEqual([{ serial: "VF-1", addresses: [], macs: ["aa:bb"] }]);
      expect(await bridge.ConnectManual("10.0.0.5")).toEqual({ serial: "", addresses: ["10.0.0.5"], macs: [] });
      expect(await bridge.OperationState("VF-1")).toEqual({
        key: "VF-1",
        recovery: { steps: [], error: "" },
        health: { points: [] },
      });
      expect(await bridge.NetworkConfig("VF-1")).toEqual([{ code: "eth0", dns: [] }]);
      expect(await bridge.WifiScan("VF-1", "wlan0")).toEqual([]);
      expect(await bridge.RemoteSupportHistory("VF-1", 10)).toEqual([]);
    });

    it("in event payloads, and leaves other payloads alone", () => {
      const seen: unknown[][] = [];
      for (const name of ["op:progress", "op:done", "scan:device-found", "device:updated", "scan:done"]) {
        bridge.subscribe(name, (...payload) => seen.push([name, ...payload]));
      }
      emit("op:progress", { key: "VF-1", recovery: { steps: [step] }, health: { points: null } });
      emit("op:done", { key: "VF-1", recovery: { steps: null } });
      emit("scan:device-found", { serial: "VF-2", addresses: ["10.0.0.6"], macs: null });
      emit("device:updated", { serial: "VF-2", addresses: null, macs: [] });
      emit("scan:done", 2);
      emit("op:progress");
      expect(seen).toEqual([
        ["op:progress", { key: "VF-1", recovery: { steps: [step] }, health: { points: [] } }],
        ["op:done", { key: "VF-1", recovery: { steps: [] } }],
        ["scan:device-found", { serial: "VF-2", addresses: ["10.0.0.6"], macs: [] }],
        ["device:updated", { serial: "VF-2", addresses: [], macs: [] }],
        ["scan:done", 2],
        ["op:progress", undefined],
      ]);
    });
  });
});
