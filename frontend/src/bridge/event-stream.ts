// Reads a text/event-stream body as it comes: each completed event is handed on with its name and
// its data. Every event is read, whatever its name, so that a session's output can be held until
// its view listens (an EventSource only delivers the names it was told beforehand).
export async function readEventStream(
  body: ReadableStream<Uint8Array>,
  onEvent: (name: string, data: string) => void,
): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  const parse = eventParser(onEvent);
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    parse(decoder.decode(value, { stream: true }));
  }
}

// Takes the stream's text in pieces cut anywhere. Lines end in a line feed (a carriage return
// before it is dropped); a blank line ends an event; lines that begin with a colon are comments.
export function eventParser(onEvent: (name: string, data: string) => void): (text: string) => void {
  let partial = "";
  let name = "";
  let data: string[] = [];
  const line = (text: string) => {
    if (text === "") {
      if (data.length > 0) onEvent(name || "message", data.join("\n"));
      name = "";
      data = [];
      return;
    }
    const colon = text.indexOf(":");
    if (colon === 0) return;
    const field = colon < 0 ? text : text.slice(0, colon);
    const value = colon < 0 ? "" : text.slice(text[colon + 1] === " " ? colon + 2 : colon + 1);
    if (field === "event") name = value;
    else if (field === "data") data.push(value);
  };
  return (text) => {
    const all = partial + text;
    let start = 0;
    for (let end = all.indexOf("\n"); end >= 0; end = all.indexOf("\n", start)) {
      line(all.slice(start, all[end - 1] === "\r" ? end - 1 : end));
      start = end + 1;
    }
    partial = all.slice(start);
  };
}
