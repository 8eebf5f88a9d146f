import { QueryObserver } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createQueryClient, keys, queries } from "@/lib/queries";
import { fakeBridge } from "@/test/fake-bridge";
import { providers } from "@/test/providers";
import { useOperationEvents } from "./useOperationEvents";

function setUp(handlers: Parameters<typeof fakeBridge>[0] = {}) {
  const fake = fakeBridge(handlers);
  const client = createQueryClient();
  client.setQueryData(keys.devices, []);
  const hook = renderHook(() => useOperationEvents(), { wrapper: providers(fake.bridge, client) });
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

  it.each([
    ["the first read", false],
    ["a later read", true],
  ])("win over %s that started before them", async (_, earlier) => {
    const answers: ((state: unknown) => void)[] = [];
    const { emit, client, bridge } = setUp({
      OperationState: () => new Promise((resolve) => answers.push(resolve)),
    });
    if (earlier) client.setQueryData(keys.operation("VF-1"), state("starting"));
    const observer = new QueryObserver(client, queries.operation(bridge, "VF-1"));
    const stop = observer.subscribe(() => {});
    await waitFor(() => expect(answers).toHaveLength(1));
    act(() => emit("op:done", state("finished")));
    answers[0]?.(state("running"));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(client.getQueryData(keys.operation("VF-1"))).toEqual(state("finished"));
    expect(observer.getCurrentResult().data).toEqual(state("finished"));
    stop();
  });

  it("stop when the frame goes away", () => {
    const { emit, client, hook } = setUp();
    hook.unmount();
    emit("op:progress", state("running"));
    expect(client.getQueryData(keys.operation("VF-1"))).toBeUndefined();
  });
});
