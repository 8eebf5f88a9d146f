import { LiveRegion } from "@/components/LiveRegion";
import { useNow } from "@/hooks/useNow";
import { clockText } from "@/lib/duration";
import type { LogBundle } from "./useLogBundle";

// How the download goes and how it ended, told politely as it changes.
export function LogBundleLines({ bundle }: { bundle: LogBundle }) {
  return (
    <>
      <LiveRegion role="status" className="flex flex-col gap-4">
        {bundle.running && (
          <p className="text-sm text-muted-foreground">The device is collecting its logs — this can take up to 5 minutes.</p>
        )}
        {bundle.saved && <p className="text-sm text-muted-foreground">{bundle.saved}</p>}
        {bundle.error && <p className="text-sm text-destructive">{bundle.error}</p>}
      </LiveRegion>
      {bundle.startedAt !== undefined && <BundleClock startedAt={bundle.startedAt} />}
    </>
  );
}

// Outside the live region: a clock that ticks is not news.
function BundleClock({ startedAt }: { startedAt: number }) {
  const now = useNow(true);
  return <p className="text-sm text-muted-foreground tabular-nums">{`Elapsed ${clockText(now - startedAt)}`}</p>;
}
