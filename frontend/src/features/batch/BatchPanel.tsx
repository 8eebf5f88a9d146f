import { memo } from "react";
import { ColumnHeadings } from "@/components/ColumnHeadings";
import { Button } from "@/components/ui/button";
import { useNow } from "@/hooks/useNow";
import { clockText } from "@/lib/duration";
import { emptyValue } from "@/lib/text";
import { batchSummary, batchTitle, type BatchItem } from "./batch";
import { useBatch } from "./BatchProvider";

const stageText: Record<BatchItem["stage"], string> = {
  queued: "Queued",
  starting: "Starting",
  running: "Running",
  finished: "Finished",
};
const outcomeText = { succeeded: "Succeeded", unverified: "Unverified", cancelled: "Cancelled", failed: "Failed" };

function elapsed(item: BatchItem, now: number): string {
  return item.startedAt === undefined ? emptyValue : clockText((item.endedAt ?? now) - item.startedAt);
}

function phaseText(item: BatchItem): string {
  if (item.stage === "running" && item.phase === "rebooting") return "Rebooting";
  return stageText[item.stage];
}

// One row a device of the batch: how far it is, how long it took, how it ended and why.
export const BatchPanel = memo(function BatchPanel() {
  const { batch, retryFailed, dismiss } = useBatch();
  const unfinished = batch?.items.some((item) => item.stage !== "finished") ?? false;
  const now = useNow(unfinished);
  if (!batch) return null;
  const failed = batch.items.filter((item) => item.outcome === "failed").length;
  return (
    <section aria-labelledby="batch-title" className="rounded-[14px] border border-border bg-card p-4">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <div>
          <h2 id="batch-title" className="font-medium">{`Batch: ${batchTitle(batch)}`}</h2>
          <p role="status" className="text-sm text-muted-foreground">
            {batchSummary(batch)}
          </p>
        </div>
        <div className="flex gap-2">
          {failed > 0 && !unfinished && (
            <Button variant="outline" size="sm" onClick={retryFailed}>
              Retry failed
            </Button>
          )}
          {!unfinished && (
            <Button variant="ghost" size="sm" onClick={dismiss}>
              Dismiss
            </Button>
          )}
        </div>
      </div>
      <div className="mt-3 overflow-x-auto">
        <table className="w-full text-sm">
          <caption className="sr-only">Batch</caption>
          <thead className="text-left text-muted-foreground">
            <tr className="border-b border-border">
              <ColumnHeadings
                names={["Device", "Phase", "Step", "Elapsed", "Outcome", batch.kind === "logs" ? "Saved to" : "New address"]}
              />
            </tr>
          </thead>
          <tbody>
            {batch.items.map((item) => (
              <tr key={item.key} className="border-b border-border last:border-b-0">
                <td className="px-3 py-2 font-medium whitespace-nowrap">{item.key}</td>
                <td className="px-3 py-2">{phaseText(item)}</td>
                <td className="px-3 py-2">{item.step || emptyValue}</td>
                <td className="px-3 py-2 tabular-nums">{elapsed(item, now)}</td>
                <td className={item.outcome === "failed" ? "px-3 py-2 text-destructive" : "px-3 py-2"}>
                  {item.outcome ? outcomeText[item.outcome] : emptyValue}
                  {item.reason && <span className="block text-xs">{item.reason}</span>}
                </td>
                <td className="px-3 py-2 break-all">{(batch.kind === "logs" ? item.savedTo : item.movedTo) || emptyValue}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
});
