import { DownloadIcon, PauseIcon, PlayIcon, SaveIcon, Trash2Icon } from "lucide-react";
import { memo } from "react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";

interface Props {
  filter: string;
  onFilter: (text: string) => void;
  paused: boolean;
  onPauseOrResume: () => void;
  onClear: () => void;
  onExport: () => void;
  onSave: () => void;
  drawnCount: number;
}

// Drawn again only when one of its props changes: the log box below it is drawn every frame.
export const LogToolbar = memo(function LogToolbar({
  filter,
  onFilter,
  paused,
  onPauseOrResume,
  onClear,
  onExport,
  onSave,
  drawnCount,
}: Props) {
  return (
    <div className="flex flex-wrap items-center gap-2">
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
      <span className="ml-auto text-xs text-muted-foreground">
        {drawnCount} lines{paused && " · paused"}
      </span>
    </div>
  );
});
