import { DownloadIcon, PauseIcon, PlayIcon, SaveIcon, Trash2Icon } from "lucide-react";
import { memo } from "react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";

interface ControlProps {
  filter: string;
  onFilter: (text: string) => void;
  paused: boolean;
  onPauseOrResume: () => void;
  onClear: () => void;
  onExport: () => void;
  onSave: () => void;
}

export function LogToolbar({ drawnCount, ...controls }: ControlProps & { drawnCount: number }) {
  return (
    <div className="flex flex-wrap items-center gap-2">
      <LogControls {...controls} />
      {/* Contained and as wide as its longest text ("5000 lines · paused"): the count changes every
          frame and lays out itself alone, not the toolbar. */}
      <span className="ml-auto h-4 w-40 text-right text-xs text-muted-foreground [contain:strict]">
        {drawnCount} lines{controls.paused && " · paused"}
      </span>
    </div>
  );
}

// Drawn again only when one of its props changes, not with the count of lines every frame.
const LogControls = memo(function LogControls({
  filter,
  onFilter,
  paused,
  onPauseOrResume,
  onClear,
  onExport,
  onSave,
}: ControlProps) {
  return (
    <>
      <Input
        aria-label="Filter"
        placeholder="Filter…"
        className="max-w-[20rem]"
        value={filter}
        onChange={(e) => onFilter(e.target.value)}
      />
      <Button variant="outline" size="sm" onClick={onPauseOrResume}>
        {paused ? <PlayIcon /> : <PauseIcon />}
        {paused ? "Resume" : "Pause"}
      </Button>
      <Button variant="outline" size="sm" onClick={onClear}>
        <Trash2Icon />
        Clear
      </Button>
      <Button variant="outline" size="sm" onClick={onExport}>
        <DownloadIcon />
        Export
      </Button>
      <Button variant="outline" size="sm" onClick={onSave} title="Save the journal exactly as the device sent it">
        <SaveIcon />
        Save
      </Button>
    </>
  );
});
