import { renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createQueryClient } from "@/lib/queries";
import { fakeBridge } from "@/test/fake-bridge";
import { providers } from "@/test/providers";
import { useEvent } from "./useEvent";

function setUp(initial: string | undefined) {
  const fake = fakeBridge();
  const seen: unknown[][] = [];
  const hook = renderHook(
    ({ name, tag }: { name: string | undefined; tag: string }) => useEvent(name, (...p) => seen.push([tag, ...p])),
    { wrapper: providers(fake.bridge, createQueryClient()), initialProps: { name: initial, tag: "first" } },
  );
  return { ...fake, seen, hook };
}

describe("useEvent", () => {
  it("hands every event to the latest handler while mounted, and stops when unmounted", () => {
    const { emit, seen, hook } = setUp("term:data:term-1");
    emit("term:data:term-1", "aGk=");
    hook.rerender({ name: "term:data:term-1", tag: "second" });
    emit("term:data:term-1", "aGk=");
    emit("term:data:term-2", "other");
    hook.unmount();
    emit("term:data:term-1", "late");
    expect(seen).toEqual([
      ["first", "aGk="],
      ["second", "aGk="],
    ]);
  });

  it("follows a change of name, and listens to nothing without one", () => {
    const { emit, seen, hook } = setUp(undefined);
    emit("logs:data:logs-1", "before");
    expect(seen).toEqual([]);
    // The session's output that came before anyone listened waits for its first listener.
    hook.rerender({ name: "logs:data:logs-1", tag: "first" });
    emit("logs:data:logs-1", "line");
    hook.rerender({ name: "logs:data:logs-2", tag: "first" });
    emit("logs:data:logs-1", "old session");
    emit("logs:data:logs-2", "new session");
    expect(seen).toEqual([
      ["first", "before"],
      ["first", "line"],
      ["first", "new session"],
    ]);
  });
});
