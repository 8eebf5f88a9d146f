import { LiveRegion } from "@/components/LiveRegion";
import type { LogBundle } from "./useLogBundle";

// How the download goes and how it ended, told politely as it changes.
export function LogBundleLines({ bundle }: { bundle: LogBundle }) {
  return (
    <LiveRegion role="status" className="flex flex-col gap-4">
      {bundle.running && (
        <p className="text-sm text-muted-foreground">The device is collecting its logs — this can take a minute.</p>
      )}
      {bundle.saved && <p className="text-sm text-muted-foreground">{bundle.saved}</p>}
      {bundle.error && <p className="text-sm text-destructive">{bundle.error}</p>}
    </LiveRegion>
  );
}
