// The one chord that takes the focus out of the terminal: Tab, Shift+Tab and Escape belong to the
// shell. Not Ctrl+Shift+Escape, which Windows keeps for its task manager; a shell has no use for
// Ctrl+Shift+X (Ctrl+X without Shift still reaches it).
export const leaveHint = "Ctrl+Shift+X leaves the terminal; Tab and Escape go to the device. A click or Enter goes back in.";

function isLeaveKey(e: KeyboardEvent): boolean {
  if (!e.ctrlKey || !e.shiftKey || e.altKey || e.metaKey) return false;
  return e.code !== "" ? e.code === "KeyX" : e.key.toLowerCase() === "x";
}

// Wraps the widget's key handler (whose result tells the widget whether to handle the key itself).
export function withLeaveKey(handle: (e: KeyboardEvent) => boolean, leave: () => void): (e: KeyboardEvent) => boolean {
  return (e) => {
    if (!isLeaveKey(e)) return handle(e);
    if (e.type === "keydown") {
      e.preventDefault();
      leave();
    }
    return false;
  };
}
