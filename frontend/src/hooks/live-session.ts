// A terminal or log stream on the device, from its open call to the view's end. The open call may
// answer after the view has gone: the session it opened is then closed at once and never used.
export interface LiveSessionCalls {
  // Resolves with the session id.
  open: () => Promise<string>;
  close: (id: string) => void;
  // Starts using the session (subscriptions, input); returns what stops that.
  attach: (id: string) => () => void;
  failed?: (err: unknown) => void;
}

// Opens the session; the result ends it, whether or not its id has arrived yet.
export function openLiveSession(calls: LiveSessionCalls): () => void {
  let removed = false;
  let opened: { id: string; detach: () => void } | undefined;
  calls.open().then(
    (id) => {
      if (removed) {
        calls.close(id);
        return;
      }
      opened = { id, detach: calls.attach(id) };
    },
    (err: unknown) => {
      if (!removed) calls.failed?.(err);
    },
  );
  return () => {
    removed = true;
    if (!opened) return;
    opened.detach();
    calls.close(opened.id);
  };
}
