import { useQuery } from "@tanstack/react-query";
import { LoaderCircleIcon } from "lucide-react";
import { useBridge } from "@/bridge/context";
import type { OperationState } from "@/bridge/types";
import { isOperationActive } from "@/lib/operation";
import { queries } from "@/lib/queries";
import { panelTitle } from "./panel-title";

const phaseText: Record<string, string> = {
  starting: "starting",
  running: "running",
  rebooting: "waiting for the device",
};

export function operationMarkText(state: OperationState): string {
  return `${panelTitle({ ...state, branch: "" })}: ${phaseText[state.phase] ?? state.phase}`;
}

// The operation running on a device, as the core's events told it: a list of many devices reads
// nothing for it.
export function OperationMark({ deviceKey }: { deviceKey: string }) {
  const bridge = useBridge();
  const { data } = useQuery({ ...queries.operation(bridge, deviceKey), enabled: false });
  if (!data || !isOperationActive(data)) return null;
  return (
    <span className="flex items-center gap-1 text-xs text-muted-foreground">
      <LoaderCircleIcon aria-hidden className="size-3.5 motion-safe:animate-spin" />
      {operationMarkText(data)}
    </span>
  );
}
