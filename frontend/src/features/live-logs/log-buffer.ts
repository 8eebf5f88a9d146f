import { LineRing } from "./line-ring";

// The live logs view's rules, apart from React: the ring of received lines, the copy of it that
// pausing freezes, and the text that Export and Save write.

export const maxLines = 5000;
const droppedAtOnce = 1000;

// The shown lines: those of running numbers firstSeq up to, not including, endSeq in lines. A running
// number keys its line for drawing. Made anew whenever the shown lines change; lines is the ring
// itself unless paused, so a state is read at once, not kept.
export interface LogState {
  readonly lines: LineRing;
  readonly firstSeq: number;
  readonly endSeq: number;
  readonly paused: boolean;
}

export function shownLines({ lines, firstSeq, endSeq }: LogState): string[] {
  const shown: string[] = [];
  for (let seq = firstSeq; seq < endSeq; seq++) shown.push(lines.at(seq));
  return shown;
}

// What the device sent, byte for byte, over its last maxLines lines: Save writes this. The chunks are
// kept as they came and cut to the last lines only when read or when a thousand lines too many have
// come, so a chunk costs a count of its line feeds, not a split.
class ReceivedText {
  private chunks: string[] = [];
  private lineFeeds = 0;

  add(chunk: string): void {
    this.chunks.push(chunk);
    for (let at = chunk.indexOf("\n"); at >= 0; at = chunk.indexOf("\n", at + 1)) this.lineFeeds++;
    if (this.lineFeeds > maxLines + droppedAtOnce) {
      this.chunks = [this.text()];
      this.lineFeeds = maxLines;
    }
  }

  clear(): void {
    this.chunks = [];
    this.lineFeeds = 0;
  }

  text(): string {
    const all = this.chunks.join("");
    let start = 0;
    for (let drop = this.lineFeeds - maxLines; drop > 0; drop--) start = all.indexOf("\n", start) + 1;
    return all.slice(start);
  }
}

// Lines go into the ring as they arrive, one string each; the shown state is made again at most
// once per read (once a frame while shown), never per line.
export class LogBuffer {
  private readonly ring = new LineRing(maxLines);
  private frozen: LineRing | null = null; // the shown lines while paused
  private state: LogState = stateOf(this.ring, false);
  private stale = false; // the ring has lines the state does not show yet
  private readonly received = new ReceivedText();
  private readonly listeners = new Set<() => void>();

  snapshot = (): LogState => {
    if (this.stale) {
      this.stale = false;
      this.state = stateOf(this.ring, false);
    }
    return this.state;
  };

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // Each chunk is split by itself; empty pieces are dropped, a carriage return stays in its line.
  add(chunk: string): void {
    this.received.add(chunk);
    const before = this.ring.endSeq;
    for (let start = 0; start < chunk.length; ) {
      const feed = chunk.indexOf("\n", start);
      const end = feed < 0 ? chunk.length : feed;
      if (end > start) this.ring.push(chunk.slice(start, end));
      start = end + 1;
    }
    if (this.ring.endSeq === before || this.frozen) return;
    this.stale = true;
    this.tell();
  }

  pause(): void {
    if (this.frozen) return;
    this.frozen = this.ring.copy();
    this.set(stateOf(this.frozen, true));
  }

  resume(): void {
    this.frozen = null;
    this.set(stateOf(this.ring, false));
  }

  // Empties the ring and the shown lines, also while paused.
  clear(): void {
    this.ring.clear();
    this.frozen?.clear();
    this.received.clear();
    this.set(stateOf(this.frozen ?? this.ring, this.frozen !== null));
  }

  // The shown lines, unfiltered (the frozen ones while paused).
  exportText(): string {
    return shownLines(this.snapshot()).join("\n");
  }

  receivedText(): string {
    return this.received.text();
  }

  private set(state: LogState): void {
    this.state = state;
    this.stale = false;
    this.tell();
  }

  private tell(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

function stateOf(lines: LineRing, paused: boolean): LogState {
  return { lines, firstSeq: lines.firstSeq, endSeq: lines.endSeq, paused };
}
