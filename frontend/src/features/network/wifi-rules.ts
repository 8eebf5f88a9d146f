import type { WifiNetwork, WifiStatus } from "@/bridge/types";

// The level in dBm as a number; undefined when the core sent none or no number.
export function levelOf(network: Pick<WifiNetwork, "signalLevel">): number | undefined {
  const text = network.signalLevel;
  if (text === undefined || text === null || String(text).trim() === "") return undefined;
  const value = Number(text);
  return Number.isFinite(value) ? value : undefined;
}

// A missing level orders below every real one.
const missingLevel = -999;
const orderLevel = (n: WifiNetwork) => levelOf(n) ?? missingLevel;

// One network per name, the strongest (the first seen on a tie), strongest first; equal levels
// keep the order in which their names first appeared. Networks without a name are dropped.
export function pickNetworks(found: readonly WifiNetwork[]): WifiNetwork[] {
  const best = new Map<string, { network: WifiNetwork; order: number }>();
  for (const network of found) {
    if (!network.ssid) continue;
    const kept = best.get(network.ssid);
    if (!kept) best.set(network.ssid, { network, order: best.size });
    else if (orderLevel(network) > orderLevel(kept.network)) kept.network = network;
  }
  return [...best.values()]
    .sort((a, b) => orderLevel(b.network) - orderLevel(a.network) || a.order - b.order)
    .map((k) => k.network);
}

export const barCount = 4;

// How many of the four bars are drawn; 0 when the level is unknown (missing, or 0 and above).
export function barsFor(level: number | undefined): number {
  if (level === undefined || level >= 0) return 0;
  if (level >= -55) return 4;
  if (level >= -67) return 3;
  if (level >= -75) return 2;
  return 1;
}

export function signalTooltip(level: number | undefined): string {
  return level !== undefined && level < 0 ? `${level} dBm` : "signal unknown";
}

export function isCompleted(state: string | undefined): boolean {
  return (state ?? "").toUpperCase().includes("COMPLETED");
}

// The joined network's name while the link is complete, else empty.
export function connectedName(status: WifiStatus | undefined): string {
  return status && isCompleted(status.state) ? (status.ssid ?? "") : "";
}

export const confirmTries = 6;
export const confirmWaitMs = 1000;

// Asks the link state until it shows the join completed for this name, the tries run out or the
// asker is gone. A failed read counts as a try that did not confirm.
export async function confirmJoin(
  readStatus: () => Promise<WifiStatus>,
  name: string,
  gone: AbortSignal,
  wait: (ms: number) => Promise<void> = (ms) => new Promise((done) => setTimeout(done, ms)),
): Promise<boolean> {
  for (let i = 0; i < confirmTries && !gone.aborted; i++) {
    try {
      const status = await readStatus();
      if (isCompleted(status.state) && (!status.ssid || status.ssid === name)) return true;
    } catch {
      // counted as a try
    }
    await wait(confirmWaitMs);
  }
  return false;
}
