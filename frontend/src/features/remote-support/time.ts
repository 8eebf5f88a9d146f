// Remaining access as the view counts it down: "12m 5s", "59s", "expired", or empty without an end.
export function countdown(expiresAt: string, now: number): string {
  if (!expiresAt) return "";
  const end = Date.parse(expiresAt);
  if (Number.isNaN(end)) return "";
  const remaining = end - now;
  if (remaining <= 0) return "expired";
  const minutes = Math.floor(remaining / 60_000);
  const seconds = Math.floor((remaining % 60_000) / 1000);
  return minutes > 0 ? `${minutes}m ${seconds}s` : `${seconds}s`;
}

export function minutesLeft(minutes: number): string {
  if (minutes < 1) return "less than a minute left";
  return minutes === 1 ? "1 minute left" : `${minutes} minutes left`;
}

// The end of access in the PC's own time zone, with the whole minutes left; empty without an end.
export function endsLine(expiresAt: string, now: number, timeZone?: string, locale?: string): string {
  const end = Date.parse(expiresAt);
  if (!expiresAt || Number.isNaN(end) || end <= now) return "";
  const zone = timeZone ?? Intl.DateTimeFormat().resolvedOptions().timeZone;
  const sameDay = new Date(end).toLocaleDateString(locale, { timeZone: zone }) ===
    new Date(now).toLocaleDateString(locale, { timeZone: zone });
  const at = new Date(end).toLocaleString(locale, {
    timeZone: zone,
    ...(sameDay ? {} : { dateStyle: "medium" }),
    timeStyle: "short",
  });
  return `Ends at ${at} local time (${zone}) — ${minutesLeft(Math.floor((end - now) / 60_000))}.`;
}

// A history time in the PC's usual format for its locale; the text as it came when it is no time.
export function localDateTime(text: string): string {
  if (!text) return "—";
  const at = Date.parse(text);
  return Number.isNaN(at) ? text : new Date(at).toLocaleString();
}
