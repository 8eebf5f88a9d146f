import { describe, expect, it } from "vitest";
import { type DrawnLines, LineFilter } from "./line-filter";
import { LogBuffer, maxLines } from "./log-buffer";

const drawnOf = ({ state, count, seqAt }: DrawnLines) =>
  Array.from({ length: count }, (_, place) => [seqAt(place), state.lines.at(seqAt(place))]);

describe("the live logs filter", () => {
  it("draws the lines that contain the filter in any case, keyed by their running number", () => {
    const b = new LogBuffer();
    b.add("sshd: Accepted\nkernel: eth0 up\nSSHD: closed\n");
    const filter = new LineFilter();
    expect(drawnOf(filter.drawn(b.snapshot(), "SSHD"))).toEqual([
      [0, "sshd: Accepted"],
      [2, "SSHD: closed"],
    ]);
    expect(filter.drawn(b.snapshot(), "").count).toBe(3);
  });

  it("follows the lines as they come, leave past the cap and are cleared, also across filter changes", () => {
    const b = new LogBuffer();
    const filter = new LineFilter();
    const odd = (from: number, to: number) => {
      for (let n = from; n <= to; n++) b.add(`${n % 2 ? "odd" : "even"} ${n}\n`);
    };
    odd(1, 4);
    expect(drawnOf(filter.drawn(b.snapshot(), "ODD"))).toEqual([
      [0, "odd 1"],
      [2, "odd 3"],
    ]);
    odd(5, maxLines + 4);
    const drawn = filter.drawn(b.snapshot(), "odd");
    expect(drawn.count).toBe(maxLines / 2);
    expect(drawnOf(drawn).slice(0, 1)).toEqual([[4, "odd 5"]]);
    expect(drawnOf(drawn).at(-1)).toEqual([maxLines + 2, `odd ${maxLines + 3}`]);
    expect(filter.drawn(b.snapshot(), "even").count).toBe(maxLines / 2);
    expect(drawnOf(filter.drawn(b.snapshot(), "odd"))).toEqual(drawnOf(drawn));
    b.clear();
    odd(7, 7);
    expect(drawnOf(filter.drawn(b.snapshot(), "odd"))).toEqual([[maxLines + 4, "odd 7"]]);
  });
});
