import type { HistoryRecord, SupportStatus } from "@/bridge/types";

// The core's message for a device without the remote-support service.
export const notEnabledText = "remote support is not enabled on this device";

export interface Access {
  active: boolean;
  engaged: boolean;
  // The session access is granted for while active, else empty.
  currentId: string;
  engagement: string;
  // The current session is in the history read.
  listed: boolean;
}

export function accessOf(status: SupportStatus | undefined, history: readonly HistoryRecord[] | undefined): Access {
  const active = status?.consent_active === true;
  const engaged = status?.phase === "active";
  const currentId = active ? (status?.session_id ?? "") : "";
  return {
    active,
    engaged,
    currentId,
    engagement: engaged ? "engineer connected" : "awaiting engineer",
    listed: currentId !== "" && (history ?? []).some((r) => r.session_id === currentId),
  };
}

export const durations = [
  { minutes: 15, label: "15 minutes" },
  { minutes: 30, label: "30 minutes" },
  { minutes: 60, label: "1 hour" },
  { minutes: 120, label: "2 hours" },
  { minutes: 240, label: "4 hours" },
] as const;

export const defaultMinutes = 60;
// Sent as who asks when the name is left empty.
export const productName = "Fixdesk";

export interface SupportForm {
  name: string;
  reason: string;
  minutes: number;
  username: string;
  password: string;
}

export const emptyForm: SupportForm = { name: "", reason: "", minutes: defaultMinutes, username: "", password: "" };
