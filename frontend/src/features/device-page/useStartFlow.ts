import { askToNotify } from "@/lib/notify";
import { useRef, useState } from "react";
import { useOperationActions, type RecoverChoice } from "@/features/operations";
import { useServiceMode } from "@/features/service-mode";
import { branchOnOffer, mainBranch } from "@/lib/branches";
import type { Pending } from "./pending";

// The way from "Recover" or "Reboot" through the dialogs to the start call; held by the page so
// that the recover dialog's choice lasts the whole visit.
export function useStartFlow(key: string) {
  const actions = useOperationActions(key);
  const [recoverOpen, setRecoverOpen] = useState(false);
  const { unlocked } = useServiceMode();
  const [chosen, setChoice] = useState<RecoverChoice>({ branch: mainBranch, factoryReset: false });
  const choice = { ...chosen, branch: branchOnOffer(chosen.branch, unlocked) };
  const [pending, setPending] = useState<Pending>();
  // A confirmation of a service-mode branch does not outlive service mode.
  if (pending?.kind === "recover" && branchOnOffer(pending.branch, unlocked) !== pending.branch) setPending(undefined);
  // The buttons that open the dialogs: the confirmation, which the recover dialog may have opened,
  // gives the focus back to them.
  const openers = { recover: useRef<HTMLButtonElement>(null), reboot: useRef<HTMLButtonElement>(null) };

  const continueToConfirm = () => {
    setRecoverOpen(false);
    setPending({ kind: "recover", ...choice });
  };
  // The dialog closes at once; the answer arrives with the operation entry or as the start error.
  const confirm = (p: Pending) => {
    setPending(undefined);
    askToNotify();
    if (p.kind === "recover") actions.recover.mutate({ branch: p.branch, factoryReset: p.factoryReset });
    else actions.reboot.mutate();
  };
  const startError = actions.recover.error ?? actions.reboot.error;
  // Until the core has answered, the operation entry does not show the operation yet.
  const starting = actions.recover.isPending || actions.reboot.isPending;

  return {
    recoverOpen,
    setRecoverOpen,
    choice,
    setChoice,
    pending,
    openReboot: () => setPending({ kind: "reboot" }),
    dropPending: () => setPending(undefined),
    continueToConfirm,
    confirm,
    startError,
    starting,
    openers,
  };
}

export type StartFlow = ReturnType<typeof useStartFlow>;
