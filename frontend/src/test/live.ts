// The live region that would announce a change of the element's text, if any.
export function liveRegionOf(el: Element): Element | null {
  return el.closest('[role="status"], [role="alert"], [role="log"]:not([aria-live="off"]), [aria-live]:not([aria-live="off"])');
}
