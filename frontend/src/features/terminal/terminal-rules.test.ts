import { FitAddon } from "@xterm/addon-fit";
import { describe, expect, it, vi } from "vitest";
import { base64FromBytes, bytesFromBase64, utf8Bytes } from "./base64";
import { orderedWriter } from "./ordered-writer";
import { clipboardKeys } from "./clipboard-keys";
import { fitTerminal, terminalOptions } from "./terminal-widget";

// The fit addon as the view uses it, over a widget with the view's scroll-back whose box's inner
// size and character cell the test sets.
function fitted(box: { width: number; height: number }, cell: { width: number; height: number }) {
  const parent = document.createElement("div");
  parent.style.width = `${box.width}px`;
  parent.style.height = `${box.height}px`;
  const element = document.createElement("div");
  parent.append(element);
  const widget = {
    element,
    options: { scrollback: terminalOptions.scrollback },
    cols: terminalOptions.cols as number,
    rows: terminalOptions.rows as number,
    _core: { _renderService: { dimensions: { css: { cell } }, clear: () => undefined } },
    resize(cols: number, rows: number) {
      this.cols = cols;
      this.rows = rows;
    },
  };
  const fit = new FitAddon();
  fit.activate(widget as never);
  fitTerminal(fit);
  return { cols: widget.cols, rows: widget.rows };
}

describe("the terminal's size", () => {
  it.each([
    ["keeps 14 px for the scroll bar", { width: 14 + 80 * 8, height: 24 * 17 }, { cols: 80, rows: 24 }],
    ["rounds down", { width: 14 + 80 * 8 - 1, height: 24 * 17 - 1 }, { cols: 79, rows: 23 }],
    ["is at least 2 columns by 1 row", { width: 10, height: 5 }, { cols: 2, rows: 1 }],
  ])("%s", (_, box, size) => {
    expect(fitted(box, { width: 8, height: 17 })).toEqual(size);
  });

  it("stays as it was while nothing can be measured, without failing", () => {
    expect(fitted({ width: 800, height: 400 }, { width: 0, height: 0 })).toEqual({ cols: 80, rows: 24 });
    const broken = new FitAddon();
    broken.activate({ get element(): never { throw new Error("disposed"); } } as never);
    expect(() => fitTerminal(broken)).not.toThrow();
  });
});

describe("terminal bytes", () => {
  it("sends é as the base64 text of its two UTF-8 bytes", () => {
    expect(base64FromBytes(utf8Bytes("é"))).toBe("w6k=");
  });

  it("carries every byte value both ways", () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    expect(bytesFromBase64(base64FromBytes(all))).toEqual(all);
  });
});

describe("clipboard keys in the terminal", () => {
  const key = (init: KeyboardEventInit) => new KeyboardEvent("keydown", { ctrlKey: true, cancelable: true, ...init });
  function setUp(selection: string) {
    const term = {
      hasSelection: () => selection !== "",
      getSelection: () => selection,
      clearSelection: vi.fn(),
      paste: vi.fn(),
    };
    const clipboard = { writeText: vi.fn(() => Promise.resolve()), readText: vi.fn(() => Promise.resolve("ls -l\n")) };
    return { term, clipboard, handle: clipboardKeys(term, clipboard) };
  }

  it.each([
    ["Ctrl+Shift+C copies the selection", "uname", { code: "KeyC", shiftKey: true }, "uname", false],
    ["Ctrl+C with a selection copies it", "uname", { code: "KeyC" }, "uname", false],
    ["Ctrl+C without a selection goes to the device", "", { code: "KeyC" }, undefined, true],
    ["Ctrl+Shift+C without a selection copies nothing", "", { code: "KeyC", shiftKey: true }, undefined, false],
    ["a plain key goes to the device", "uname", { code: "KeyA", ctrlKey: false }, undefined, true],
  ])("%s", (_, selection, init, copied, toWidget) => {
    const s = setUp(selection);
    expect(s.handle(key(init))).toBe(toWidget);
    if (copied === undefined) expect(s.clipboard.writeText).not.toHaveBeenCalled();
    else expect(s.clipboard.writeText).toHaveBeenCalledWith(copied);
  });

  it("pastes the clipboard with Ctrl+Shift+V, and leaves keys the page has taken to the page", async () => {
    const s = setUp("");
    const paste = key({ code: "KeyV", shiftKey: true });
    expect(s.handle(paste)).toBe(false);
    expect(paste.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(s.term.paste).toHaveBeenCalledWith("ls -l\n"));
    const taken = key({ code: "KeyH", shiftKey: true });
    taken.preventDefault();
    expect(s.handle(taken)).toBe(false);
  });
});

describe("terminal input", () => {
  it("is sent in the order typed: what comes while a write is under way goes in the next one", async () => {
    const sent: string[] = [];
    const answers: (() => void)[] = [];
    const write = orderedWriter((bytes) => {
      sent.push(new TextDecoder().decode(bytes));
      return new Promise<void>((resolve) => answers.push(resolve));
    });
    for (const key of ["l", "s", " ", "-", "l", "\r"]) write(utf8Bytes(key));
    expect(sent).toEqual(["l"]);
    answers.shift()?.();
    await vi.waitFor(() => expect(sent).toEqual(["l", "s -l\r"]));
    answers.shift()?.();
    write(utf8Bytes("x"));
    await vi.waitFor(() => expect(sent).toEqual(["l", "s -l\r", "x"]));
  });

  it("goes on after a failed write", async () => {
    const sent: string[] = [];
    const write = orderedWriter((bytes) => {
      sent.push(new TextDecoder().decode(bytes));
      return Promise.reject(new Error("unknown session"));
    });
    write(utf8Bytes("a"));
    write(utf8Bytes("b"));
    await vi.waitFor(() => expect(sent).toEqual(["a", "b"]));
  });
});
