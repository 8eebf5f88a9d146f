import { errorText } from "@/bridge/transport";

// The message of a failed call, as the core wrote it.
export { errorText as failureMessage };

// What every view shows for an empty value.
export const emptyValue = "—";

// What every view shows for a device without a model.
export const unknownModel = "Unknown model";

export function orDash(value: string | null | undefined): string {
  return value ? value : emptyValue;
}

export function joinedOrDash(values: readonly string[] | null | undefined): string {
  return orDash(values?.join(", "));
}

// The message with a leading "Error:" and the blanks after it removed, for the views that show it so.
export function withoutErrorPrefix(message: string): string {
  return message.replace(/^Error:\s*/, "");
}

// A failed call's message as most views show it; no failure, no text.
export function failureText(err: unknown): string {
  return err === undefined || err === null ? "" : withoutErrorPrefix(errorText(err));
}
