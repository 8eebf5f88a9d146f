import { QueryClientProvider } from "@tanstack/react-query";
import { renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { BridgeProvider } from "@/bridge/context";
import { createQueryClient, keys } from "@/lib/queries";
import { fakeBridge } from "@/test/fake-bridge";
import { useOperationEvents } from "./useOperationEvents";

function setUp() {
  const fake = fakeBridge();
  const client = createQueryClient();
  client.setQueryData(keys.devices, []);
  const wrapper = ({ children }: { children: ReactNode }) => (
    <BridgeProvider bridge={fake.bridge}>
      <QueryClientProvider client={client}>{children}</QueryClientProvider>
    </BridgeProvider>
  );
  const hook = renderHook(() => useOperationEvents(), { wrapper });
  const devicesInvalid = () => client.getQueryState(keys.devices)?.isInvalidated;
  return { ...fake, client, hook, devicesInvalid };
}

const state = (phase: string, key = "VF-1") => ({ key, kind: "recover", phase, outcome: "", reason: "" });

describe("operation events", () => {
  it("write the state into the operation entry; only a finished one invalidates the devices", () => {
    const { emit, client, devicesInvalid } = setUp();
    emit("op:progress", state("running"));
    expect(client.getQueryData(keys.operation("VF-1"))).toEqual(state("running"));
    expect(devicesInvalid()).toBe(false);
    emit("op:done", state("finished"));
    expect(client.getQueryData(keys.operation("VF-1"))).toEqual(state("finished"));
    expect(devicesInvalid()).toBe(true);
  });

  it("change nothing without a key", () => {
    const { emit, client, devicesInvalid } = setUp();
    emit("op:done", state("finished", ""));
    emit("op:done", { phase: "finished" });
    emit("op:progress");
    expect(client.getQueryCache().getAll()).toHaveLength(1);
    expect(devicesInvalid()).toBe(false);
  });

  it("stop when the frame goes away", () => {
    const { emit, client, hook } = setUp();
    hook.unmount();
    emit("op:progress", state("running"));
    expect(client.getQueryData(keys.operation("VF-1"))).toBeUndefined();
  });
});
