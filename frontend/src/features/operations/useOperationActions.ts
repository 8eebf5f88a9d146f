import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useBridge } from "@/bridge/context";
import { keys } from "@/lib/queries";

export interface RecoverChoice {
  branch: string;
  factoryReset: boolean;
}

// The four actions on a device's operation. Whatever their answer, the operation entry is read
// again, so the page shows what the core now holds.
export function useOperationActions(key: string) {
  const bridge = useBridge();
  const client = useQueryClient();
  const onSettled = () => client.invalidateQueries({ queryKey: keys.operation(key) });
  const recover = useMutation({
    mutationFn: ({ branch, factoryReset }: RecoverChoice) => bridge.StartRecover(key, branch, factoryReset),
    onSettled,
  });
  const reboot = useMutation({ mutationFn: () => bridge.StartReboot(key), onSettled });
  const cancel = useMutation({ mutationFn: () => bridge.CancelOperation(key), onSettled });
  const stopWaiting = useMutation({ mutationFn: () => bridge.StopWaiting(key), onSettled });
  return { recover, reboot, cancel, stopWaiting };
}
