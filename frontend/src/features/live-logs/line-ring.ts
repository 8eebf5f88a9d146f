// The newest lines up to a fixed count in one array written round and round: a line past the count
// takes the oldest line's slot, so nothing is copied or shifted as lines come and go.
export class LineRing {
  private slots: string[];
  private end = 0; // running number after the newest line
  private count = 0;

  constructor(private readonly capacity: number) {
    this.slots = new Array<string>(capacity).fill("");
  }

  get firstSeq(): number {
    return this.end - this.count;
  }

  get endSeq(): number {
    return this.end;
  }

  push(line: string): void {
    this.slots[this.end % this.capacity] = line;
    this.end++;
    this.count = Math.min(this.count + 1, this.capacity);
  }

  // The line of a running number from firstSeq up to, not including, endSeq.
  at(seq: number): string {
    return this.slots[seq % this.capacity] ?? "";
  }

  // The running numbers go on after a clear, so a number never stands for two lines.
  clear(): void {
    this.slots.fill("");
    this.count = 0;
  }

  copy(): LineRing {
    const copy = new LineRing(this.capacity);
    copy.slots = this.slots.slice();
    copy.end = this.end;
    copy.count = this.count;
    return copy;
  }
}
