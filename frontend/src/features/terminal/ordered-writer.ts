// Writes one at a time, in order: while one is under way, what follows is gathered into the next
// write, started when the first has finished. Browser mode carries each call on its own HTTP request,
// and parallel requests may reach the core in any order.
export function orderedWriter(send: (bytes: Uint8Array) => Promise<unknown>): (bytes: Uint8Array) => void {
  let busy = false;
  let waiting: Uint8Array[] = [];
  const next = () => {
    if (waiting.length === 0) {
      busy = false;
      return;
    }
    const bytes = joined(waiting);
    waiting = [];
    void send(bytes).catch(() => undefined).then(next);
  };
  return (bytes) => {
    waiting.push(bytes);
    if (busy) return;
    busy = true;
    next();
  };
}

function joined(parts: Uint8Array[]): Uint8Array {
  if (parts.length === 1 && parts[0]) return parts[0];
  const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}
