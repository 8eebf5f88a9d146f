// The live logs view's rules, apart from React: the buffer of received lines, the shown copy that
// pausing freezes, the filter, and the text that Export and Save write.

export const maxLines = 5000;
const droppedAtOnce = 1000;

// The shown lines and the running number of the first of them, which keys each line for drawing.
export interface LogState {
  readonly lines: readonly string[];
  readonly firstSeq: number;
  readonly paused: boolean;
}

// The drawn lines as their places in the shown lines; the shown lines' firstSeq plus a place is the
// line's running number. Places rather than a record per line: the view draws every frame.
export interface DrawnLines {
  readonly state: LogState;
  readonly filter: string;
  readonly places: readonly number[];
}

// The lines that contain the filter text, compared case-insensitively; every line when it is empty.
export function drawnLines(state: LogState, filter: string): DrawnLines {
  const needle = filter.toLowerCase();
  const places: number[] = [];
  state.lines.forEach((text, i) => {
    if (needle === "" || text.toLowerCase().includes(needle)) places.push(i);
  });
  return { state, filter, places };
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

// Chunks are split as they arrive; the buffer is copied once for all the chunks that arrived
// since it was last read (at most once a frame while shown), never more than once per chunk.
export class LogBuffer {
  // Never changed once made: each copy makes the next buffer, so the shown lines may share it.
  private buffer: readonly string[] = [];
  private arrived: string[] = []; // lines not in the buffer yet
  private seq = 0; // lines added so far
  private state: LogState = { lines: [], firstSeq: 0, paused: false };
  private readonly received = new ReceivedText();
  private readonly listeners = new Set<() => void>();

  snapshot = (): LogState => {
    this.take();
    return this.state;
  };

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // Each chunk is split by itself; empty pieces are dropped, a carriage return stays in its line.
  add(chunk: string): void {
    this.received.add(chunk);
    const pieces = chunk.split("\n").filter((piece) => piece !== "");
    if (pieces.length === 0) return;
    for (const piece of pieces) this.arrived.push(piece);
    this.seq += pieces.length;
    // While paused nobody reads: the waiting lines are taken in before they exceed the cap.
    if (this.arrived.length > maxLines) this.take();
    if (!this.state.paused) this.tell();
  }

  pause(): void {
    this.take();
    this.set({ ...this.state, paused: true });
  }

  resume(): void {
    this.take();
    this.set({ ...this.state, paused: false });
    this.show();
  }

  // Empties the buffer and the shown lines, also while paused.
  clear(): void {
    this.buffer = [];
    this.arrived = [];
    this.received.clear();
    this.set({ lines: [], firstSeq: this.seq, paused: this.state.paused });
  }

  // The shown lines, unfiltered (the frozen ones while paused).
  exportText(): string {
    return this.snapshot().lines.join("\n");
  }

  receivedText(): string {
    return this.received.text();
  }

  // The one copy: the kept old lines, then the arrived ones.
  private take(): void {
    if (this.arrived.length === 0) return;
    const arrived = this.arrived;
    this.arrived = [];
    const drop = Math.max(0, this.buffer.length + arrived.length - maxLines);
    const next = drop >= this.buffer.length ? arrived.slice(drop - this.buffer.length) : this.buffer.slice(drop);
    if (drop < this.buffer.length) for (const line of arrived) next.push(line);
    this.buffer = next;
    if (!this.state.paused) this.state = this.shownState();
  }

  private show(): void {
    this.set(this.shownState());
  }

  // Only after take(), when no line waits outside the buffer.
  private shownState(): LogState {
    return { lines: this.buffer, firstSeq: this.seq - this.buffer.length, paused: this.state.paused };
  }

  private set(state: LogState): void {
    this.state = state;
    this.tell();
  }

  private tell(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
