import { useQuery } from "@tanstack/react-query";
import { useBridge } from "@/bridge/context";
import type { OperationState } from "@/bridge/types";
import { queries } from "@/lib/queries";

// The device's operation as the cache holds it: read with OperationState, overwritten by events.
export function useOperation(key: string): OperationState | undefined {
  const bridge = useBridge();
  return useQuery(queries.operation(bridge, key)).data;
}
