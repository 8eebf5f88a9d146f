// Whether a dialog is open anywhere on the page. Moving the page away under it would throw away
// what it holds, half typed.
export function dialogIsOpen(): boolean {
  return document.querySelector('[role="dialog"][data-state="open"], [role="alertdialog"][data-state="open"]') !== null;
}
