import { useCallback, useEffect, useMemo, useRef, useState } from "react";

// The devices picked for a batch. A click toggles one; with Shift, every shown device from the last
// one clicked to this one takes this one's new state.
export function useSelection(shownKeys: readonly string[]) {
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const shown = useRef(shownKeys);
  const anchor = useRef<string | undefined>(undefined);
  useEffect(() => {
    shown.current = shownKeys;
  }, [shownKeys]);

  const toggle = useCallback((key: string, range: boolean) => {
    const keys = shown.current;
    const from = range && anchor.current !== undefined ? keys.indexOf(anchor.current) : -1;
    const to = keys.indexOf(key);
    const span = from >= 0 && to >= 0 ? keys.slice(Math.min(from, to), Math.max(from, to) + 1) : [key];
    anchor.current = key;
    setSelected((previous) => {
      const on = !previous.has(key);
      const next = new Set(previous);
      for (const k of span) {
        if (on) next.add(k);
        else next.delete(k);
      }
      return next;
    });
  }, []);

  const setAllShown = useCallback((on: boolean) => {
    setSelected((previous) => {
      const next = new Set(previous);
      for (const k of shown.current) {
        if (on) next.add(k);
        else next.delete(k);
      }
      return next;
    });
  }, []);

  const clear = useCallback(() => setSelected(new Set()), []);
  return useMemo(() => ({ selected, toggle, setAllShown, clear }), [selected, toggle, setAllShown, clear]);
}

export type Selection = ReturnType<typeof useSelection>;
