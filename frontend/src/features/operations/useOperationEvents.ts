import { useQueryClient } from "@tanstack/react-query";
import { events } from "@/bridge/events";
import { useEvent } from "@/hooks/useEvent";
import { applyOperationEvent } from "./operation-events";

// The frame listens for the page's whole life.
export function useOperationEvents(): void {
  const client = useQueryClient();
  const apply = (state: unknown) => applyOperationEvent(client, state);
  useEvent(events.opProgress, apply);
  useEvent(events.opDone, apply);
}
