import { orderedWriter } from "./ordered-writer";

// Input for the device's shell. What is typed while no session is attached (before the first id has
// arrived, or after Reconnect before the new one's) waits for the next session and then goes first;
// from then on everything is sent in the order typed.
export function sessionInput(send: (id: string, bytes: Uint8Array) => Promise<unknown>) {
  const early: Uint8Array[] = [];
  const waitForSession = (bytes: Uint8Array) => early.push(bytes);
  let write: (bytes: Uint8Array) => void = waitForSession;
  return {
    type: (bytes: Uint8Array) => write(bytes),
    start(id: string) {
      write = orderedWriter((bytes) => send(id, bytes));
      early.splice(0).forEach(write);
    },
    stop() {
      write = waitForSession;
    },
    // The session they waited for never came: they must not reach a later one unseen.
    drop() {
      early.length = 0;
    },
  };
}

export type SessionInput = ReturnType<typeof sessionInput>;
