import { cn } from "@/lib/utils";
import { barCount, barsFor, signalTooltip } from "./wifi-rules";

const heights = [5, 8, 11, 14];

export function SignalBars({ level }: { level: number | undefined }) {
  const lit = barsFor(level);
  return (
    <span
      role="img"
      aria-label={`${lit} of ${barCount} bars`}
      title={signalTooltip(level)}
      className="inline-flex h-[14px] items-end gap-[2px]"
    >
      {heights.map((height, i) => (
        <span
          key={height}
          className={cn("w-[3px]", i < lit ? "bg-foreground" : "bg-muted-foreground/30")}
          style={{ height }}
        />
      ))}
    </span>
  );
}
