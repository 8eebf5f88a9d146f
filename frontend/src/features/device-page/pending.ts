import type { RecoverChoice } from "@/features/operations";

// The operation a confirmation dialog asks about.
export type Pending = ({ kind: "recover" } & RecoverChoice) | { kind: "reboot" };

const affects = "This will affect the following device";

export function confirmDescription(pending: Pending): string {
  if (pending.kind === "reboot") return `${affects}:`;
  return `${affects} — version ${pending.branch}${pending.factoryReset ? " + factory reset" : ""}:`;
}
