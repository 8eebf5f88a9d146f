// The live logs view's rules, apart from React: the buffer of received lines, the shown copy that
// pausing freezes, the filter, and the text that Export and Save write.

export const maxLines = 5000;

// The shown lines and the running number of the first of them, which keys each line for drawing.
export interface LogState {
  readonly lines: readonly string[];
  readonly firstSeq: number;
  readonly paused: boolean;
}

export interface DrawnLine {
  seq: number;
  text: string;
}

// The lines that contain the filter text, compared case-insensitively; every line when it is empty.
export function drawnLines(state: LogState, filter: string): DrawnLine[] {
  const needle = filter.toLowerCase();
  const drawn: DrawnLine[] = [];
  state.lines.forEach((text, i) => {
    if (needle === "" || text.toLowerCase().includes(needle)) drawn.push({ seq: state.firstSeq + i, text });
  });
  return drawn;
}

// What the device sent, byte for byte, over its last maxLines lines: Save writes this.
class ReceivedText {
  private lines: string[] = [];
  private partial = "";

  add(chunk: string): void {
    const parts = (this.partial + chunk).split("\n");
    this.partial = parts.pop() ?? "";
    for (const part of parts) this.lines.push(part);
    if (this.lines.length > maxLines) this.lines.splice(0, this.lines.length - maxLines);
  }

  clear(): void {
    this.lines = [];
    this.partial = "";
  }

  text(): string {
    return this.lines.map((line) => `${line}\n`).join("") + this.partial;
  }
}

export class LogBuffer {
  // Never changed once made: each chunk makes the next buffer, so the shown lines may share it.
  private buffer: readonly string[] = [];
  private seq = 0; // lines added so far
  private state: LogState = { lines: [], firstSeq: 0, paused: false };
  private readonly received = new ReceivedText();
  private readonly listeners = new Set<() => void>();

  snapshot = (): LogState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // Each chunk is split by itself; empty pieces are dropped, a carriage return stays in its line.
  add(chunk: string): void {
    this.received.add(chunk);
    const pieces = chunk.split("\n").filter((piece) => piece !== "");
    if (pieces.length === 0) return;
    const drop = Math.max(0, this.buffer.length + pieces.length - maxLines);
    // The chunk's one copy: the kept old lines, then the new ones.
    const next = drop >= this.buffer.length ? pieces.slice(drop - this.buffer.length) : this.buffer.slice(drop);
    if (drop < this.buffer.length) for (const piece of pieces) next.push(piece);
    this.buffer = next;
    this.seq += pieces.length;
    if (!this.state.paused) this.show();
  }

  pause(): void {
    this.set({ ...this.state, paused: true });
  }

  resume(): void {
    this.set({ ...this.state, paused: false });
    this.show();
  }

  // Empties the buffer and the shown lines, also while paused.
  clear(): void {
    this.buffer = [];
    this.received.clear();
    this.set({ lines: [], firstSeq: this.seq, paused: this.state.paused });
  }

  // The shown lines, unfiltered (the frozen ones while paused).
  exportText(): string {
    return this.state.lines.join("\n");
  }

  receivedText(): string {
    return this.received.text();
  }

  private show(): void {
    this.set({ lines: this.buffer, firstSeq: this.seq - this.buffer.length, paused: this.state.paused });
  }

  private set(state: LogState): void {
    this.state = state;
    for (const listener of [...this.listeners]) listener();
  }
}
