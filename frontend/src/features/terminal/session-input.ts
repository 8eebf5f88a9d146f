import { orderedWriter } from "./ordered-writer";

// Input for the device's shell. What is typed before the session's id has arrived waits for it and
// then goes first; from then on everything is sent in the order typed.
export function sessionInput(send: (id: string, bytes: Uint8Array) => Promise<unknown>) {
  const early: Uint8Array[] = [];
  let write: (bytes: Uint8Array) => void = (bytes) => early.push(bytes);
  return {
    type: (bytes: Uint8Array) => write(bytes),
    start(id: string) {
      write = orderedWriter((bytes) => send(id, bytes));
      early.splice(0).forEach(write);
    },
  };
}

export type SessionInput = ReturnType<typeof sessionInput>;
