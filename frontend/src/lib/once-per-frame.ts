// Runs `run` once before the next frame is drawn, however often it was asked for until then: a scan
// announces devices faster than frames are drawn, and the list is drawn once a frame.
export function oncePerFrame(run: () => void): () => void {
  let queued = false;
  return () => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(() => {
      queued = false;
      run();
    });
  };
}
