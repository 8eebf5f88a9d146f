import { renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createQueryClient, keys } from "@/lib/queries";
import { fakeBridge } from "@/test/fake-bridge";
import { providers } from "@/test/providers";
import { useInvalidateOn } from "./useInvalidateOn";

describe("useInvalidateOn", () => {
  it("marks the entries invalid on each of the events while mounted, and no others", async () => {
    const { bridge, emit } = fakeBridge();
    const client = createQueryClient();
    const invalid = (key: readonly unknown[]) => client.getQueryState(key)?.isInvalidated;
    const fill = () => {
      client.setQueryData(keys.devices, []);
      client.setQueryData(keys.operation("VF-1"), { key: "VF-1" });
      client.setQueryData(keys.netconfig("VF-1"), []);
    };
    fill();
    const hook = renderHook(
      () => useInvalidateOn(["scan:started", "device:updated"], [keys.devices, keys.operation("VF-1")]),
      { wrapper: providers(bridge, client) },
    );
    const settle = () => Promise.resolve();
    emit("scan:done", 1);
    await settle();
    expect(invalid(keys.devices)).toBe(false);
    emit("device:updated", { serial: "VF-1" });
    await settle();
    expect([invalid(keys.devices), invalid(keys.operation("VF-1")), invalid(keys.netconfig("VF-1"))]).toEqual([
      true,
      true,
      false,
    ]);
    fill();
    hook.rerender();
    emit("scan:started");
    await settle();
    expect(invalid(keys.devices)).toBe(true);
    fill();
    hook.unmount();
    emit("scan:started");
    await settle();
    expect(invalid(keys.devices)).toBe(false);
  });
});
