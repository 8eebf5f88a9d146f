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
  const end = () => {
    if (removed) return;
    removed = true;
    window.removeEventListener("pagehide", end);
    if (!opened) return;
    opened.detach();
    calls.close(opened.id);
  };
  // A reload or a closed tab ends the page without ending its views, and the page that follows
  // knows nothing of this session.
  window.addEventListener("pagehide", end);
  return end;
}
