import { DownloadIcon, PowerIcon, RotateCcwIcon } from "lucide-react";
import type { Ref } from "react";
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
  // The confirmation gives the focus back to these when it closes.
  recoverRef: Ref<HTMLButtonElement>;
  rebootRef: Ref<HTMLButtonElement>;
}

export function ActionButtons({ ready, starting, downloading, onDownload, onRecover, onReboot, recoverRef, rebootRef }: Props) {
  return (
    <div className="flex flex-wrap gap-2">
      <Button variant="outline" disabled={!ready || downloading} onClick={onDownload}>
        {downloading ? <Spinner /> : <DownloadIcon />}
        {downloading ? "Preparing logs…" : "Download logs"}
      </Button>
      <Button ref={recoverRef} variant="destructive" disabled={!ready || starting} onClick={onRecover}>
        <RotateCcwIcon />
        Recover
      </Button>
      <Button ref={rebootRef} variant="outline" disabled={!ready || starting} onClick={onReboot}>
        <PowerIcon />
        Reboot
      </Button>
    </div>
  );
}
