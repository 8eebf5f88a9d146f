import type { Device } from "@/bridge/types";
import { ConfirmDialog } from "./ConfirmDialog";
import { RecoverDialog } from "./RecoverDialog";
import type { StartFlow } from "./useStartFlow";

export function StartDialogs({ flow, device }: { flow: StartFlow; device: Device | undefined }) {
  return (
    <>
      <RecoverDialog
        open={flow.recoverOpen}
        onOpenChange={flow.setRecoverOpen}
        choice={flow.choice}
        onChoiceChange={flow.setChoice}
        onContinue={flow.continueToConfirm}
      />
      <ConfirmDialog
        pending={flow.pending}
        device={device}
        onDrop={flow.dropPending}
        onConfirm={flow.confirm}
        opener={flow.pending?.kind === "reboot" ? flow.openers.reboot : flow.openers.recover}
      />
    </>
  );
}
