import { useCallback, useLayoutEffect, useRef, type RefCallback } from "react";

const switchedOff = (el: Element) => (el as HTMLButtonElement).disabled === true;

// A control that had the focus and is replaced, or switched off for a moment, when `state` changes
// (Re-scan by Cancel, the request form by the access granted) would leave the keyboard at the top of
// the page: the focus goes on to the region's [data-focus-successor] instead. A focus that is
// elsewhere stays where it is.
export function useFocusHandover<T extends HTMLElement>(state: unknown): RefCallback<T> {
  const region = useRef<T>(null);
  // The focus is in the region, or was until its control went from under it.
  const held = useRef(false);
  // A ref callback: the region may come later than the component (after a first read).
  const attach = useCallback((el: T | null) => {
    region.current = el;
    if (!el) return;
    const onIn = () => {
      held.current = true;
    };
    const onOut = (e: FocusEvent) => {
      const to = e.relatedTarget;
      const from = e.target as Element;
      if (to instanceof Node) {
        held.current = el.contains(to);
        return;
      }
      // Going nowhere from a control still there and on is the user's own move (a click on a blank
      // spot). The engines tell of a control's removal while it is still in the page, so that is
      // known only once the event is over; the handover runs before then.
      held.current = true;
      queueMicrotask(() => {
        if (from.isConnected && !switchedOff(from) && document.activeElement !== from) held.current = false;
      });
    };
    el.addEventListener("focusin", onIn);
    el.addEventListener("focusout", onOut);
    return () => {
      el.removeEventListener("focusin", onIn);
      el.removeEventListener("focusout", onOut);
      region.current = null;
    };
  }, []);
  const first = useRef(true);
  useLayoutEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    const el = region.current;
    if (!el || !held.current) return;
    const active = document.activeElement;
    if (active && active !== document.body && active.isConnected) {
      held.current = el.contains(active);
      return;
    }
    el.querySelector<HTMLElement>("[data-focus-successor]")?.focus();
  }, [state]);
  return attach;
}
