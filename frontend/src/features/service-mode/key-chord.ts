// Ctrl+Shift+H, whatever the caps lock says.
export function isServiceChord(e: KeyboardEvent): boolean {
  return e.ctrlKey && e.shiftKey && !e.altKey && !e.metaKey && e.key.toLowerCase() === "h";
}
