import type { OperationState } from "@/bridge/types";
import { outcomeOf } from "@/lib/operation";

export interface StatusLook {
  text: string;
  variant: "default" | "secondary" | "destructive" | "outline";
}

const finishedLooks: Record<string, StatusLook> = {
  succeeded: { text: "Succeeded", variant: "default" },
  unverified: { text: "Unverified", variant: "outline" },
  cancelled: { text: "Cancelled", variant: "outline" },
  failed: { text: "Failed", variant: "destructive" },
};

export function statusLook(state: Pick<OperationState, "kind" | "phase" | "outcome">): StatusLook {
  const outcome = outcomeOf(state);
  if (outcome) return finishedLooks[outcome]!;
  if (state.phase === "rebooting") return { text: state.kind === "reboot" ? "Restarting…" : "Rebooting…", variant: "secondary" };
  if (state.phase === "running") return { text: "Running", variant: "secondary" };
  return { text: "Starting…", variant: "secondary" };
}
