import type { OperationState } from "@/bridge/types";
import { useNow } from "@/hooks/useNow";
import { clockText } from "@/lib/duration";
import { isOperationActive, stepText } from "@/lib/operation";

// How long a live operation has run, where it is, and while the device restarts how much longer it
// is waited for: a bar that never moves makes people pull the plug.
export function ProgressLine({ state }: { state: OperationState }) {
  const active = isOperationActive(state);
  const now = useNow(active);
  if (!active || !state.startedAt) return null;
  const parts = [`Elapsed ${clockText(now - state.startedAt)}`];
  const step = stepText(state);
  if (step && state.phase !== "rebooting") parts.push(step);
  if (state.phase === "rebooting" && state.waitUntil > now) parts.push(`waiting up to ${clockText(state.waitUntil - now)} more`);
  return <p className="text-muted-foreground tabular-nums">{parts.join(" · ")}</p>;
}
