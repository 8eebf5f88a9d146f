// Runs `run` once after the current task's own work, however often it was asked for during it: a
// chunk of the event stream can carry hundreds of events, and each would otherwise start its own read
// and its own render of the list.
export function oncePerTask(run: () => void): () => void {
  let queued = false;
  return () => {
    if (queued) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      run();
    });
  };
}
