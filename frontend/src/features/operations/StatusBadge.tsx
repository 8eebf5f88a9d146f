import type { OperationState } from "@/bridge/types";
import { Badge } from "@/components/ui/badge";
import { statusLook } from "./status-badge";

export function StatusBadge({ state }: { state: OperationState }) {
  const { text, variant } = statusLook(state);
  return <Badge variant={variant}>{text}</Badge>;
}
