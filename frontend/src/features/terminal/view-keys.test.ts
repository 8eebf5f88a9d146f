import { describe, expect, it, vi } from "vitest";
import { withViewKeys, zoomed } from "./view-keys";

const key = (init: KeyboardEventInit & { type?: string }) => new KeyboardEvent(init.type ?? "keydown", init);

describe("the terminal view's own keys", () => {
  it.each([
    ["Ctrl+=", { ctrlKey: true, code: "Equal", key: "=" }, "zoom 1"],
    ["Ctrl++ on the keypad", { ctrlKey: true, code: "NumpadAdd", key: "+" }, "zoom 1"],
    ["Ctrl+-", { ctrlKey: true, code: "Minus", key: "-" }, "zoom -1"],
    ["Ctrl+0", { ctrlKey: true, code: "Digit0", key: "0" }, "zoom 0"],
    ["Ctrl+Shift+F", { ctrlKey: true, shiftKey: true, code: "KeyF", key: "F" }, "search"],
    ["Ctrl+W goes to the shell", { ctrlKey: true, code: "KeyW", key: "w" }, "shell"],
    ["Ctrl+D goes to the shell", { ctrlKey: true, code: "KeyD", key: "d" }, "shell"],
    ["Ctrl+F goes to the shell", { ctrlKey: true, code: "KeyF", key: "f" }, "shell"],
    ["Alt+= goes to the shell", { altKey: true, code: "Equal", key: "=" }, "shell"],
  ] as const)("%s", (_, init, expected) => {
    const done: string[] = [];
    const handle = withViewKeys(() => (done.push("shell"), true), {
      zoom: (step) => done.push(`zoom ${step}`),
      search: () => done.push("search"),
    });
    const e = key(init);
    const prevent = vi.spyOn(e, "preventDefault");
    const toWidget = handle(e);
    expect(done).toEqual([expected]);
    expect(toWidget).toBe(expected === "shell");
    expect(prevent).toHaveBeenCalledTimes(expected === "shell" ? 0 : 1);
  });

  it("zooms through the sizes, stops at the ends and comes back to 13", () => {
    expect(zoomed("13", 1)).toBe("14");
    expect(zoomed("32", 1)).toBe("32");
    expect(zoomed("8", -1)).toBe("8");
    expect(zoomed("24", 0)).toBe("13");
  });
});
