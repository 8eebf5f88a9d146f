import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useBridge } from "@/bridge/context";
import type { BannerSetters } from "@/components/Banners";
import { keys } from "@/lib/queries";
import { failureText } from "@/lib/text";
import { productName, type SupportForm } from "./derive";

export const sentText = "Support request sent. A Velorin engineer can now connect.";
export const queuedText = "Support request queued (waiting for cloud connectivity — retry if it stays queued).";

// Request, revoke and delete: each disabled only while its own call runs; each, when it ends, sets
// one banner and clears the other.
export function useSupportActions(
  deviceKey: string,
  form: SupportForm,
  clearPassword: () => void,
  banners: BannerSetters,
) {
  const bridge = useBridge();
  const client = useQueryClient();
  const [requesting, setRequesting] = useState(false);
  const [revoking, setRevoking] = useState(false);
  // The session whose delete runs.
  const [deleting, setDeleting] = useState<string>();
  const username = form.username.trim();

  const run = async (call: () => Promise<string>, after: () => void) => {
    try {
      const info = await call();
      banners.setError("");
      banners.setInfo(info);
      after();
      // The action counts as running until the view shows its outcome: pressed again before the
      // status has caught up, it would be sent twice.
      await Promise.all([
        client.invalidateQueries({ queryKey: keys.supportStatus(deviceKey) }),
        client.invalidateQueries({ queryKey: keys.supportHistory(deviceKey) }),
      ]);
    } catch (err) {
      banners.setInfo("");
      banners.setError(failureText(err));
    }
  };

  const request = async () => {
    setRequesting(true);
    await run(async () => {
      const result = await bridge.RequestRemoteSupport(
        deviceKey,
        form.name.trim() || productName,
        form.reason.trim(),
        form.minutes,
        username,
        form.password,
      );
      return result.send_status === "sent" ? sentText : queuedText;
    }, clearPassword);
    setRequesting(false);
  };

  const revoke = async () => {
    setRevoking(true);
    await run(async () => {
      await bridge.RevokeRemoteSupport(deviceKey, username, form.password);
      return "Remote support access revoked.";
    }, clearPassword);
    setRevoking(false);
  };

  const remove = async (sessionId: string) => {
    setDeleting(sessionId);
    await run(async () => {
      await bridge.DeleteRemoteSupportSession(deviceKey, sessionId, username, form.password);
      return "Support session deleted.";
    }, () => {});
    setDeleting(undefined);
  };

  return {
    requesting,
    revoking,
    deleting,
    request: () => void request(),
    revoke: () => void revoke(),
    remove: (sessionId: string) => void remove(sessionId),
  };
}

export type SupportActions = ReturnType<typeof useSupportActions>;
