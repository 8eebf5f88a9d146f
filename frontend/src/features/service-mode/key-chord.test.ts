import { describe, expect, it } from "vitest";
import { isServiceChord } from "./key-chord";

const press = (init: KeyboardEventInit) => new KeyboardEvent("keydown", { ctrlKey: true, shiftKey: true, ...init });

describe("Ctrl+Shift+H", () => {
  it.each([
    ["H on a US layout", { key: "H", code: "KeyH" }],
    ["h with caps lock", { key: "h", code: "KeyH" }],
    ["the H key on a Cyrillic layout", { key: "Р", code: "KeyH" }],
    ["the H key with Alt held too", { key: "H", code: "KeyH", altKey: true }],
    ["the H key with the meta key held too", { key: "H", code: "KeyH", metaKey: true }],
    ["H from a source that names no key position", { key: "H", code: "" }],
  ])("counts %s", (_, init) => {
    expect(isServiceChord(press(init))).toBe(true);
  });

  it.each([
    ["the H key without Ctrl", { key: "H", code: "KeyH", ctrlKey: false }],
    ["the H key without Shift", { key: "h", code: "KeyH", shiftKey: false }],
    ["another key that types H on this layout", { key: "H", code: "KeyJ" }],
  ])("does not count %s", (_, init) => {
    expect(isServiceChord(press(init))).toBe(false);
  });
});
