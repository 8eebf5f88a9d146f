import type { OperationOutcome, OperationState } from "@/bridge/types";

// Active from the first phase until "finished"; an empty phase means no operation is known.
export function isOperationActive(state: Pick<OperationState, "phase"> | undefined): boolean {
  return state !== undefined && state.phase !== "" && state.phase !== "finished";
}

export type FinishedOutcome = Exclude<OperationOutcome, "">;

const toldApart: readonly FinishedOutcome[] = ["succeeded", "unverified", "cancelled"];

// How a finished operation ended as the page tells it apart: any outcome other than the three it
// knows is a failure. Undefined while the operation is not finished.
export function outcomeOf(state: Pick<OperationState, "phase" | "outcome"> | undefined): FinishedOutcome | undefined {
  if (state?.phase !== "finished") return undefined;
  return toldApart.find((outcome) => outcome === state.outcome) ?? "failed";
}

// "Step 2 of 3: install" for the step a recovery is at; the wait while it restarts.
export function stepText(state: OperationState): string {
  if (state.phase === "rebooting") return "Waiting for the device to come back";
  const steps = state.recovery?.steps ?? [];
  const at = steps.findIndex((s) => !s.completed);
  if (state.phase !== "running" || steps.length === 0 || at < 0) return "";
  return `Step ${at + 1} of ${steps.length}: ${steps[at]?.name ?? ""}`;
}
