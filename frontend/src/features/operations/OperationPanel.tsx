import { LiveRegion } from "@/components/LiveRegion";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { useFocusHandover } from "@/hooks/useFocusHandover";
import { isOperationActive } from "@/lib/operation";
import { panelTitle } from "./panel-title";
import { PhaseMessage } from "./PhaseMessage";
import { ProgressLine } from "./ProgressLine";
import { StatusBadge } from "./StatusBadge";
import { StepList } from "./StepList";
import { useOperation } from "./useOperation";
import { useOperationActions } from "./useOperationActions";

// Whether it shows is the page's to decide (usePanelVisibility), which remembers what it saw.
export function OperationPanel({ deviceKey, visible }: { deviceKey: string; visible: boolean }) {
  const state = useOperation(deviceKey);
  const { cancel, stopWaiting } = useOperationActions(deviceKey);
  // Cancel and "Stop waiting" go once the operation moves on: the focus goes to the panel's title.
  const panel = useFocusHandover<HTMLDivElement>(state?.phase);
  if (!visible || !state) return null;
  const active = isOperationActive(state);
  const steps = state.recovery?.steps ?? [];
  return (
    <Card ref={panel} role="region" aria-label="Operation">
      <CardHeader className="flex flex-row items-center justify-between gap-2">
        <CardTitle level={2} tabIndex={-1} data-focus-successor>
          {panelTitle(state)}
        </CardTitle>
        <div className="flex items-center gap-2">
          <span role="status">
            <StatusBadge state={state} />
          </span>
          {active && state.phase !== "rebooting" && (
            <Button variant="outline" size="sm" onClick={() => cancel.mutate()}>
              Cancel
            </Button>
          )}
        </div>
      </CardHeader>
      <CardContent className="flex flex-col gap-3 text-sm">
        {/* The phase and the outcome are told as they come; the steps are read when wanted. */}
        <LiveRegion role="status">
          <PhaseMessage state={state} onStopWaiting={() => stopWaiting.mutate()} />
        </LiveRegion>
        {/* Outside the live region: a clock that ticks is not news. */}
        <ProgressLine state={state} />
        {steps.length > 0 && <StepList steps={steps} active={active} />}
      </CardContent>
    </Card>
  );
}
