import { useQueryClient } from "@tanstack/react-query";
import { streamResumed } from "@/bridge/transport";
import { useEvent } from "./useEvent";

// What the core said while browser mode's event stream was down is lost: every read the page holds
// is read again, so nothing shows what those events would have changed.
export function useReadAgainAfterLostEvents(): void {
  const client = useQueryClient();
  useEvent(streamResumed, () => void client.invalidateQueries());
}
