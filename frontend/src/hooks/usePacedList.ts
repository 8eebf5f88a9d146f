import { useEffect, useState } from "react";

// Draws a list that grows fast a few new items a frame: hundreds of items mounted in one render hold
// the page far longer than a frame. Items once drawn stay drawn; a few new ones are drawn at once.
export function usePacedList<T>(items: T[], keyOf: (item: T) => string, perFrame: number): T[] {
  const [paced, setPaced] = useState(() => ({ drawn: new Set<string>(), left: perFrame }));
  const waiting = items.filter((item) => !paced.drawn.has(keyOf(item)));
  if (waiting.length > 0 && paced.left > 0) {
    const admitted = waiting.slice(0, paced.left).map(keyOf);
    // Drawn in this very render: React renders again before anything is shown.
    setPaced({ drawn: new Set([...paced.drawn, ...admitted]), left: paced.left - admitted.length });
  }
  useEffect(() => {
    if (paced.left === perFrame) return;
    const frame = requestAnimationFrame(() => setPaced((now) => ({ ...now, left: perFrame })));
    return () => cancelAnimationFrame(frame);
  }, [paced, perFrame]);
  return waiting.length === 0 ? items : items.filter((item) => paced.drawn.has(keyOf(item)));
}
