// Ctrl+Shift+H by the key's position, so that it works whatever the keyboard layout types there;
// by the typed letter only when the source names no position. Other modifiers are not refused.
export function isServiceChord(e: KeyboardEvent): boolean {
  if (!e.ctrlKey || !e.shiftKey) return false;
  return e.code !== "" ? e.code === "KeyH" : e.key.toLowerCase() === "h";
}
