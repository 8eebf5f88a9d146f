import { describe, expect, it } from "vitest";
import { LogBuffer, maxLines, shownLines } from "./log-buffer";

const numbered = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, i) => `line ${from + i}`);
const chunkOf = (lines: string[]) => lines.map((l) => `${l}\n`).join("");
const shown = (b: LogBuffer) => shownLines(b.snapshot());

describe("the live logs buffer", () => {
  it.each([
    ["a line, an empty line and a line", "a\n\nb\n", ["a", "b"]],
    ["only line feeds", "\n\n\n", []],
    ["a line without its line feed, and a carriage return", "x\r\ny", ["x\r", "y"]],
  ])("takes the lines of %s", (_, chunk, lines) => {
    const b = new LogBuffer();
    b.add(chunk);
    expect(shown(b)).toEqual(lines);
  });

  it("shows a line that two chunks split as two lines, and Save writes it as it came", () => {
    const b = new LogBuffer();
    b.add("first half");
    b.add(" second half\n\nnext\r\n");
    expect(shown(b)).toEqual(["first half", " second half", "next\r"]);
    expect(b.exportText()).toBe("first half\n second half\nnext\r");
    expect(b.receivedText()).toBe("first half second half\n\nnext\r\n");
  });

  it.each([
    ["in one chunk", [numbered(1, maxLines + 1)]],
    ["over many chunks", [numbered(1, 3000), numbered(3001, 4999), numbered(5000, 5001)]],
    ["after a chunk larger than the cap", [numbered(1, 10), numbered(11, maxLines + 1)]],
  ])("keeps exactly the last 5000 lines %s", (_, chunks) => {
    const b = new LogBuffer();
    for (const lines of chunks) b.add(chunkOf(lines));
    expect(shown(b)).toEqual(numbered(2, maxLines + 1));
    expect(b.snapshot().firstSeq).toBe(1);
    expect(b.receivedText()).toBe(chunkOf(numbered(2, maxLines + 1)));
  });

  it("saves the last 5000 lines of a long stream as they came, with a line still coming", () => {
    const b = new LogBuffer();
    for (let from = 1; from <= 12_000; from += 1000) b.add(`${chunkOf(numbered(from, from + 999)).slice(1)}l`);
    b.add("ast");
    // Each chunk's first "l" came at the end of the chunk before.
    expect(b.receivedText()).toBe(`${chunkOf(numbered(7001, 12_000))}last`);
  });

  it("tells once per chunk that brings lines, and makes a new state only when lines came", () => {
    const b = new LogBuffer();
    let told = 0;
    b.subscribe(() => told++);
    b.add(chunkOf(numbered(1, 300)));
    const first = b.snapshot();
    expect(b.snapshot()).toBe(first);
    b.add(chunkOf(numbered(301, maxLines + 20)));
    expect(told).toBe(2);
    expect(b.snapshot()).not.toBe(first);
    expect(shown(b)).toEqual(numbered(21, maxLines + 20));
    b.add("\n\n");
    expect(told).toBe(2);
  });

  it("freezes the shown lines while paused, and shows the buffer at once on resume", () => {
    const b = new LogBuffer();
    b.add("a\n");
    b.pause();
    b.add(chunkOf(numbered(1, 10)));
    expect(shown(b)).toEqual(["a"]);
    expect(b.exportText()).toBe("a");
    b.resume();
    expect(shown(b)).toEqual(["a", ...numbered(1, 10)]);
  });

  it("keeps the last 5000 of what arrived during a long pause", () => {
    const b = new LogBuffer();
    b.add("a\n");
    b.pause();
    for (let from = 1; from <= 12_000; from += 1000) b.add(chunkOf(numbered(from, from + 999)));
    expect(shown(b)).toEqual(["a"]);
    b.resume();
    expect(shown(b)).toEqual(numbered(7001, 12_000));
    expect(b.snapshot().firstSeq).toBe(7001);
  });

  it("clears while paused; resuming then shows only what came after the clear", () => {
    const b = new LogBuffer();
    b.add("old\n");
    b.pause();
    b.add("older\n");
    b.clear();
    expect(shown(b)).toEqual([]);
    b.add("new\n");
    expect(shown(b)).toEqual([]);
    b.resume();
    expect(shown(b)).toEqual(["new"]);
    expect(b.receivedText()).toBe("new\n");
  });
});
