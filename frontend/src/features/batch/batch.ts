import type { OperationPhase, OperationState } from "@/bridge/types";
import { outcomeOf, stepText, type FinishedOutcome } from "@/lib/operation";

export type BatchKind = "reboot" | "recover" | "logs";
// Queued until its turn; starting while the start call runs; then running until it ends.
export type ItemStage = "queued" | "starting" | "running" | "finished";

export interface BatchItem {
  key: string;
  stage: ItemStage;
  // The core's phase of a recover or reboot.
  phase: OperationPhase;
  step: string;
  outcome: FinishedOutcome | "";
  reason: string;
  // Where the device came back when it moved.
  movedTo: string;
  // Where a log bundle was saved.
  savedTo: string;
  startedAt: number | undefined;
  endedAt: number | undefined;
}

export interface Batch {
  kind: BatchKind;
  branch: string;
  factoryReset: boolean;
  items: BatchItem[];
}

export type BatchAction =
  | { type: "begin"; kind: BatchKind; keys: string[]; branch: string; factoryReset: boolean }
  | { type: "starting"; key: string; at: number }
  | { type: "started"; key: string }
  | { type: "progress"; state: OperationState; at: number }
  | { type: "ended"; key: string; outcome: FinishedOutcome; reason: string; savedTo: string; at: number }
  | { type: "retryFailed" }
  | { type: "dismiss" };

function queued(key: string): BatchItem {
  return {
    key,
    stage: "queued",
    phase: "",
    step: "",
    outcome: "",
    reason: "",
    movedTo: "",
    savedTo: "",
    startedAt: undefined,
    endedAt: undefined,
  };
}

function update(batch: Batch, key: string, change: (item: BatchItem) => BatchItem): Batch {
  return { ...batch, items: batch.items.map((item) => (item.key === key ? change(item) : item)) };
}

export function isLive(item: BatchItem): boolean {
  return item.stage === "starting" || item.stage === "running";
}

export function batchReducer(batch: Batch | undefined, action: BatchAction): Batch | undefined {
  if (action.type === "begin") {
    const { kind, keys, branch, factoryReset } = action;
    return { kind, branch, factoryReset, items: keys.map(queued) };
  }
  if (!batch) return batch;
  switch (action.type) {
    case "starting":
      return update(batch, action.key, (item) => ({ ...queued(item.key), stage: "starting", startedAt: action.at }));
    case "started":
      return update(batch, action.key, (item) => (item.stage === "starting" ? { ...item, stage: "running" } : item));
    case "progress": {
      const { state, at } = action;
      return update(batch, state.key, (item) => {
        // Only the batch's own operations: one a device ran before is not news here.
        if (!isLive(item) || batch.kind === "logs" || state.kind !== batch.kind) return item;
        const outcome = outcomeOf(state);
        return {
          ...item,
          phase: state.phase,
          step: stepText(state),
          movedTo: state.addressMoved ? state.address : item.movedTo,
          ...(outcome && { stage: "finished", outcome, reason: state.reason, endedAt: at }),
        };
      });
    }
    case "ended":
      return update(batch, action.key, (item) => ({
        ...item,
        stage: "finished",
        phase: item.phase === "" ? "" : "finished",
        step: "",
        outcome: action.outcome,
        reason: action.reason,
        savedTo: action.savedTo,
        endedAt: action.at,
      }));
    case "retryFailed":
      return { ...batch, items: batch.items.map((item) => (item.outcome === "failed" ? queued(item.key) : item)) };
    case "dismiss":
      return batch.items.every((item) => item.stage === "finished") ? undefined : batch;
  }
}

// The items whose turn has come: the first queued ones, up to limit running at once.
export function dueItems(batch: Batch | undefined, limit: number): BatchItem[] {
  if (!batch) return [];
  const room = limit - batch.items.filter(isLive).length;
  return room > 0 ? batch.items.filter((item) => item.stage === "queued").slice(0, room) : [];
}

export function batchTitle(batch: Batch): string {
  if (batch.kind === "logs") return "Log bundles";
  if (batch.kind === "reboot") return "Reboot";
  return `Recovery — ${batch.branch}${batch.factoryReset ? " + factory reset" : ""}`;
}

// "2 of 3 done, 1 failed".
export function batchSummary(batch: Batch): string {
  const done = batch.items.filter((item) => item.stage === "finished").length;
  const failed = batch.items.filter((item) => item.outcome === "failed").length;
  return `${done} of ${batch.items.length} done${failed ? `, ${failed} failed` : ""}`;
}
