// Long work that ends while the user looks elsewhere is told by a desktop notification.
export const longWorkMs = 30_000;

// Asked when long work starts (a browser asks only on a user's action); the window has granted it.
export function askToNotify(): void {
  if (typeof Notification !== "undefined" && Notification.permission === "default") void Notification.requestPermission();
}

export function notifyEnd(title: string, body: string, startedAt: number | undefined): void {
  if (startedAt === undefined || startedAt <= 0 || Date.now() - startedAt < longWorkMs) return;
  if (typeof Notification === "undefined" || Notification.permission !== "granted" || document.hasFocus()) return;
  new Notification(title, { body });
}
