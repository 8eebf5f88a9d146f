import type { LogBundle } from "./useLogBundle";

export function LogBundleLines({ bundle }: { bundle: LogBundle }) {
  return (
    <>
      {bundle.running && (
        <p className="text-sm text-muted-foreground">The device is collecting its logs — this can take a minute.</p>
      )}
      {bundle.saved && <p className="text-sm text-muted-foreground">{bundle.saved}</p>}
      {bundle.error && <p className="text-sm text-destructive">{bundle.error}</p>}
    </>
  );
}
