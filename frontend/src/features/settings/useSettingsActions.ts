import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useBridge } from "@/bridge/context";
import { keys } from "@/lib/queries";

export interface AccountChange {
  adminUser: string;
  hostName: string;
  // Empty: the admin password stays as it is.
  adminPassword: string;
}

// The settings' writes; each re-reads the settings when it ends.
export function useSettingsActions() {
  const bridge = useBridge();
  const client = useQueryClient();
  const onSettled = () => client.invalidateQueries({ queryKey: keys.settings });
  const saveAccount = useMutation({
    mutationFn: async ({ adminUser, hostName, adminPassword }: AccountChange) => {
      await bridge.SaveAccountSettings(adminUser, hostName);
      if (adminPassword !== "") await bridge.SetAdminPassword(adminPassword);
    },
    onSettled,
  });
  const setAdminPassword = useMutation({
    mutationFn: (password: string) => bridge.SetAdminPassword(password),
    onSettled,
  });
  const changeServicePassword = useMutation({
    mutationFn: ({ current, next }: { current: string; next: string }) => bridge.ChangeServicePassword(current, next),
  });
  return { saveAccount, setAdminPassword, changeServicePassword };
}
