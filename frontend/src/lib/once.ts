// Runs `run` once when `schedule` calls back, however often it was asked for until then.
function once(schedule: (callback: () => void) => void, run: () => void): () => void {
  let queued = false;
  return () => {
    if (queued) return;
    queued = true;
    schedule(() => {
      queued = false;
      run();
    });
  };
}

// Once after the current task's own work: a chunk of the event stream can carry hundreds of events,
// and each would otherwise start its own read and its own render of the list.
export const oncePerTask = (run: () => void) => once(queueMicrotask, run);

// Once before the next frame is drawn: a scan announces devices faster than frames are drawn, and
// the list is drawn once a frame.
export const oncePerFrame = (run: () => void) => once((callback) => requestAnimationFrame(callback), run);
