import { errorText } from "@/bridge/transport";

// What every view shows for an empty value.
export const emptyValue = "—";

export function orDash(value: string | null | undefined): string {
  return value ? value : emptyValue;
}

export function joinedOrDash(values: readonly string[] | null | undefined): string {
  return orDash(values?.join(", "));
}

// The message of a failed call, as the core wrote it.
export function failureMessage(err: unknown): string {
  return errorText(err);
}

// The message with a leading "Error:" and the blanks after it removed, for the views that show it so.
export function withoutErrorPrefix(message: string): string {
  return message.replace(/^Error:\s*/, "");
}
