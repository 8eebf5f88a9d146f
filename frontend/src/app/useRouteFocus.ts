import { useRouterState } from "@tanstack/react-router";
import { useEffect, useRef } from "react";
import { pageHeading } from "@/lib/focus";

// A change of route puts the focus on the new screen's heading, where a screen reader starts
// reading it; the first screen leaves the focus where the browser puts it.
export function useRouteFocus(): void {
  // Once the new screen is drawn: the location itself changes before.
  const path = useRouterState({ select: (s) => s.resolvedLocation?.pathname });
  const shown = useRef(path);
  useEffect(() => {
    if (path === shown.current) return;
    const first = shown.current === undefined;
    shown.current = path;
    if (!first) pageHeading()?.focus();
  }, [path]);
}
