// The terminal view's own keys, kept from the shell and from the page (which would zoom itself):
// Ctrl+= (or Ctrl++) and Ctrl+- change the font size, Ctrl+0 puts it back, Ctrl+Shift+F searches the
// scroll-back. Every other key goes on to handle, whose result tells the widget whether to take it.
export interface ViewActions {
  zoom: (step: 1 | -1 | 0) => void;
  search: () => void;
}

function actionOf(e: KeyboardEvent, actions: ViewActions): (() => void) | undefined {
  if (!e.ctrlKey || e.altKey || e.metaKey) return undefined;
  const code = e.code;
  if (e.shiftKey && (code === "KeyF" || (code === "" && e.key.toLowerCase() === "f"))) return actions.search;
  if (code === "Equal" || code === "NumpadAdd" || e.key === "=" || e.key === "+") return () => actions.zoom(1);
  if (e.shiftKey) return undefined;
  if (code === "Minus" || code === "NumpadSubtract" || e.key === "-") return () => actions.zoom(-1);
  if (code === "Digit0" || code === "Numpad0" || e.key === "0") return () => actions.zoom(0);
  return undefined;
}

export function withViewKeys(handle: (e: KeyboardEvent) => boolean, actions: ViewActions): (e: KeyboardEvent) => boolean {
  return (e) => {
    const action = actionOf(e, actions);
    if (!action) return handle(e);
    if (e.type === "keydown") {
      e.preventDefault();
      action();
    }
    return false;
  };
}

export const viewKeysHint = "Ctrl+= and Ctrl+- change the font size, Ctrl+0 resets it; Ctrl+Shift+F searches.";

export const fontSizes = ["8", "9", "10", "11", "12", "13", "14", "15", "16", "18", "20", "22", "24", "28", "32"] as const;
export type FontSize = (typeof fontSizes)[number];
export const defaultFontSize: FontSize = "13";

// The next size in the list, the default for step 0; the ends stay where they are.
export function zoomed(size: FontSize, step: 1 | -1 | 0): FontSize {
  if (step === 0) return defaultFontSize;
  const at = fontSizes.indexOf(size);
  return fontSizes[Math.max(0, Math.min(fontSizes.length - 1, at + step))] ?? defaultFontSize;
}
