import { CheckIcon, CircleDashedIcon, XIcon } from "lucide-react";
import type { RecoveryStep } from "@/bridge/types";
import { Spinner } from "@/components/ui/spinner";

type StepState = "failed" | "done" | "current" | "waiting";

// The current step is the first neither completed nor failed, and only while the operation runs.
export function stepStates(steps: readonly RecoveryStep[], active: boolean): StepState[] {
  const current = active ? steps.findIndex((s) => !s.completed && !s.error) : -1;
  return steps.map((s, i) => (s.error ? "failed" : s.completed ? "done" : i === current ? "current" : "waiting"));
}

const icons: Record<StepState, React.ReactNode> = {
  failed: <XIcon role="img" aria-label="failed" className="size-3.5 text-destructive" />,
  done: <CheckIcon role="img" aria-label="done" className="size-3.5 text-success" />,
  current: <Spinner label="in progress" className="size-3.5 text-muted-foreground" />,
  waiting: <CircleDashedIcon role="img" aria-label="waiting" className="size-3.5 text-muted-foreground" />,
};

const names: Record<StepState, string> = {
  failed: "text-destructive",
  done: "",
  current: "",
  waiting: "text-muted-foreground",
};

// A step's error text is not shown, only its state.
export function StepList({ steps, active }: { steps: readonly RecoveryStep[]; active: boolean }) {
  const states = stepStates(steps, active);
  return (
    <ul className="flex flex-col gap-1">
      {steps.map((step, i) => (
        <li key={i} data-state={states[i]} className="flex items-center gap-2">
          {icons[states[i]!]}
          <span className={names[states[i]!]}>{step.name}</span>
        </li>
      ))}
    </ul>
  );
}
