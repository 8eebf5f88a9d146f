import type { OperationState } from "@/bridge/types";

export function panelTitle(state: Pick<OperationState, "kind" | "branch" | "factoryReset">): string {
  const kind = state.kind === "reboot" ? "Reboot" : "Recovery";
  const branch = state.branch ? ` — ${state.branch}` : "";
  return `${kind}${branch}${state.factoryReset ? " + factory reset" : ""}`;
}
