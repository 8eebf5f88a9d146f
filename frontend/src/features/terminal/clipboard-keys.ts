import type { Terminal } from "@xterm/xterm";

type Widget = Pick<Terminal, "hasSelection" | "getSelection" | "clearSelection" | "paste">;

export interface Clipboard {
  writeText: (text: string) => Promise<void>;
  readText: () => Promise<string>;
}

const isKey = (e: KeyboardEvent, code: string, letter: string) =>
  e.code !== "" ? e.code === code : e.key.toLowerCase() === letter;

// The keys a terminal user expects for the clipboard: Ctrl+Shift+C copies the selection,
// Ctrl+Shift+V pastes, and Ctrl+C with text selected copies it instead of interrupting. Keys the
// page has already taken (its own chords) are left to the page. The result tells the widget
// whether to handle the key itself.
export function clipboardKeys(term: Widget, clipboard: Clipboard | undefined): (e: KeyboardEvent) => boolean {
  return (e) => {
    if (e.defaultPrevented) return false;
    if (!e.ctrlKey || e.altKey || e.metaKey) return true;
    const copy = isKey(e, "KeyC", "c") && (e.shiftKey || term.hasSelection());
    const paste = e.shiftKey && isKey(e, "KeyV", "v");
    if (!copy && !paste) return true;
    // Without a clipboard to read, the browser's own paste reaches the widget.
    if (e.type !== "keydown" || !clipboard) return false;
    e.preventDefault();
    if (copy && term.hasSelection()) {
      void clipboard.writeText(term.getSelection()).catch(() => undefined);
      if (!e.shiftKey) term.clearSelection();
    }
    if (paste) {
      void clipboard
        .readText()
        .then((text) => term.paste(text))
        .catch(() => undefined);
    }
    return false;
  };
}
