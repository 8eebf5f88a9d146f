import type { LogState } from "./log-buffer";

// What the log box draws: count lines, the one at a place being the shown line of running number
// seqAt(place); placeOf(seq) is the place of that line, or of the first drawn line after it.
export interface DrawnLines {
  readonly state: LogState;
  readonly filter: string;
  readonly count: number;
  readonly seqAt: (place: number) => number;
  readonly placeOf: (seq: number) => number;
}

// The shown lines that contain the filter text, compared case-insensitively; every line when it is
// empty. A line's running number always stands for the same text, so each line is tested once, when
// it is first drawn under a filter, not again every frame.
export class LineFilter {
  private needle = "";
  private matches: number[] = []; // running numbers, ascending
  private head = 0; // the matches before it have left the shown lines
  private testedTo = 0; // running number after the last line tested

  drawn(state: LogState, filter: string): DrawnLines {
    const needle = filter.toLowerCase();
    const { firstSeq, endSeq, lines } = state;
    if (needle === "") {
      const count = endSeq - firstSeq;
      return { state, filter: needle, count, seqAt: (place) => firstSeq + place, placeOf: (seq) => Math.min(count, Math.max(0, seq - firstSeq)) };
    }
    if (needle !== this.needle) {
      this.needle = needle;
      this.matches = [];
      this.head = 0;
      this.testedTo = 0;
    }
    while (this.head < this.matches.length && (this.matches[this.head] ?? 0) < firstSeq) this.head++;
    // Dropped matches are let go in one copy per thousands, not one per frame.
    if (this.head > 1000 && this.head * 2 > this.matches.length) {
      this.matches = this.matches.slice(this.head);
      this.head = 0;
    }
    for (let seq = Math.max(this.testedTo, firstSeq); seq < endSeq; seq++) {
      if (lines.at(seq).toLowerCase().includes(needle)) this.matches.push(seq);
    }
    this.testedTo = Math.max(this.testedTo, endSeq);
    const { matches, head } = this;
    const count = matches.length - head;
    return { state, filter: needle, count, seqAt: (place) => matches[head + place] ?? 0, placeOf: (seq) => placeIn(matches, head, seq) - head };
  }
}

// The first index from head on whose running number is not below seq.
function placeIn(matches: readonly number[], head: number, seq: number): number {
  let [low, high] = [head, matches.length];
  while (low < high) {
    const mid = (low + high) >> 1;
    if ((matches[mid] ?? 0) < seq) low = mid + 1;
    else high = mid;
  }
  return low;
}
