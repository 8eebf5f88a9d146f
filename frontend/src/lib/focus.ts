// The heading of the screen on show (PageHeading).
export function pageHeading(): HTMLElement | null {
  return document.querySelector<HTMLElement>("[data-page-heading]");
}

// Focuses the first of the candidates that can take the focus: in the page, not switched off, not
// the page's body. True when one did.
export function focusFirstOf(candidates: readonly (Element | null | undefined)[]): boolean {
  for (const el of candidates) {
    if (!(el instanceof HTMLElement) || el === document.body || !el.isConnected) continue;
    el.focus();
    if (document.activeElement === el) return true;
  }
  return false;
}
