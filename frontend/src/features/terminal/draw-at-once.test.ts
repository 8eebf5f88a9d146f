import { Terminal } from "@xterm/xterm";
import { afterEach, describe, expect, it, vi } from "vitest";
import { drawingAtOnce } from "./draw-at-once";

// No animation frame ever comes, and the clock stands still: what is drawn was drawn at once, and
// every write falls within one frame.
function openTerminal() {
  vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 1);
  vi.spyOn(performance, "now").mockReturnValue(1000);
  const box = document.createElement("div");
  document.body.append(box);
  const term = new Terminal({ cols: 80, rows: 4 });
  term.open(box);
  const drawNow = drawingAtOnce(term);
  const shown = () => box.querySelector(".xterm-rows")?.textContent ?? "";
  const write = (text: string) =>
    new Promise<void>((parsed) =>
      term.write(text, () => {
        drawNow(text.length);
        parsed();
      }),
    );
  return { term, shown, write };
}

afterEach(() => {
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

describe("drawing a small write at once", () => {
  it("draws an echo without waiting for a frame", async () => {
    const { term, shown, write } = openTerminal();
    await write("$ a");
    expect(shown()).toContain("$ a");
    term.dispose();
  });

  it("leaves a large write, and small ones beyond four within a frame, to the next frame", async () => {
    const { term, shown, write } = openTerminal();
    await write("x".repeat(2000));
    expect(shown()).not.toContain("xxx");
    const other = openTerminal();
    for (const key of ["$ a", "b", "c", "d"]) await other.write(key);
    expect(other.shown()).toContain("$ abcd");
    await other.write("e");
    expect(other.shown()).not.toContain("$ abcde");
    term.dispose();
    other.term.dispose();
  });
});
