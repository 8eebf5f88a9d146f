import { useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { useBridge } from "@/bridge/context";
import { operationEvents } from "@/bridge/events";
import { applyOperationEvent } from "./operation-events";

export function useOperationEvents(): void {
  const bridge = useBridge();
  const client = useQueryClient();
  useEffect(() => {
    const offs = operationEvents.map((name) =>
      bridge.subscribe(name, (state) => applyOperationEvent(client, state)),
    );
    return () => offs.forEach((off) => off());
  }, [bridge, client]);
}
