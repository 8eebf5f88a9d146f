import { LoaderCircleIcon } from "lucide-react";
import type { OperationState } from "@/bridge/types";
import { panelTitle } from "./panel-title";

const phaseText: Record<string, string> = {
  starting: "starting",
  running: "running",
  rebooting: "waiting for the device",
};

export function operationMarkText(state: OperationState): string {
  return `${panelTitle({ ...state, branch: "" })}: ${phaseText[state.phase] ?? state.phase}`;
}

// The operation running on a listed device (from useActiveOperations), or nothing.
export function OperationMark({ state }: { state: OperationState | undefined }) {
  if (state === undefined) return null;
  return (
    <span className="flex items-center gap-1 text-xs text-muted-foreground">
      <LoaderCircleIcon aria-hidden className="size-3.5 motion-safe:animate-spin" />
      {operationMarkText(state)}
    </span>
  );
}
