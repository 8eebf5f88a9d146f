import { DownloadIcon, PowerIcon, RotateCcwIcon, XIcon } from "lucide-react";
import { useState } from "react";
import { Button } from "@/components/ui/button";
import type { BatchKind } from "./batch";
import { BatchConfirmDialog } from "./BatchConfirmDialog";
import { useBatch } from "./BatchProvider";

// What can be done with the selected devices at once; one batch at a time.
export function SelectionBar({ selected, onClear }: { selected: string[]; onClear: () => void }) {
  const { batch } = useBatch();
  const [asking, setAsking] = useState<BatchKind | undefined>();
  // A new dialog for each opening, so that a factory reset typed for another selection is not kept.
  const [openings, setOpenings] = useState(0);
  const ask = (kind: BatchKind) => {
    setAsking(kind);
    setOpenings((n) => n + 1);
  };
  const busy = batch?.items.some((item) => item.stage !== "finished") ?? false;
  if (selected.length === 0) return null;
  return (
    <div role="toolbar" aria-label="Selected devices" className="flex flex-wrap items-center gap-2 rounded-[10px] border border-border bg-card p-2">
      <span className="px-2 text-sm font-medium">{`${selected.length} selected`}</span>
      <Button variant="outline" size="sm" disabled={busy} onClick={() => ask("reboot")}>
        <PowerIcon />
        Reboot
      </Button>
      <Button variant="outline" size="sm" disabled={busy} onClick={() => ask("recover")}>
        <RotateCcwIcon />
        Recover…
      </Button>
      <Button variant="outline" size="sm" disabled={busy} onClick={() => ask("logs")}>
        <DownloadIcon />
        Download logs
      </Button>
      <Button variant="ghost" size="sm" onClick={onClear}>
        <XIcon />
        Clear selection
      </Button>
      {busy && <span className="text-sm text-muted-foreground">A batch is still running.</span>}
      <BatchConfirmDialog
        key={openings}
        kind={asking}
        keys={selected}
        onClose={(started) => {
          setAsking(undefined);
          if (started) onClear();
        }}
      />
    </div>
  );
}
