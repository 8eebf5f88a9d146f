import { DownloadIcon, PowerIcon, RotateCcwIcon } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Spinner } from "@/components/ui/spinner";

interface Props {
  // Connected and no operation active.
  ready: boolean;
  // A recovery or reboot start call is under way.
  starting: boolean;
  downloading: boolean;
  onDownload: () => void;
  onRecover: () => void;
  onReboot: () => void;
}

export function ActionButtons({ ready, starting, downloading, onDownload, onRecover, onReboot }: Props) {
  return (
    <div className="flex flex-wrap gap-2">
      <Button variant="outline" disabled={!ready || downloading} onClick={onDownload}>
        {downloading ? <Spinner aria-hidden /> : <DownloadIcon />}
        {downloading ? "Preparing logs…" : "Download logs"}
      </Button>
      <Button variant="destructive" disabled={!ready || starting} onClick={onRecover}>
        <RotateCcwIcon />
        Recover
      </Button>
      <Button variant="outline" disabled={!ready || starting} onClick={onReboot}>
        <PowerIcon />
        Reboot
      </Button>
    </div>
  );
}
