import type { Device, HistoryRecord, NetworkInterface, OperationState, ScanReport, WifiNetwork } from "./types";

// The core writes an absent list as null; the page sees an empty list. Anything that is not the
// record expected passes unchanged, for its reader to refuse.

type Fields = Record<string, unknown>;

function isRecord(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function list<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

function withLists<T>(value: unknown, fields: readonly string[]): T {
  if (!isRecord(value)) return value as T;
  const copy: Fields = { ...value };
  for (const field of fields) copy[field] = list(value[field]);
  return copy as T;
}

export const same = <T>(answer: unknown): T => answer as T;

export const nothing = (): void => undefined;

export const device = (answer: unknown): Device => withLists<Device>(answer, ["addresses", "macs"]);

export const devices = (answer: unknown): Device[] => list<unknown>(answer).map(device);

export const scanReport = (answer: unknown): ScanReport =>
  withLists<ScanReport>(answer, ["networks", "announced", "unanswered", "sweepOnly", "summary", "causes"]);

export function operationState(answer: unknown): OperationState {
  if (!isRecord(answer)) return answer as OperationState;
  const copy: Fields = { ...answer };
  if (isRecord(answer.recovery)) copy.recovery = withLists(answer.recovery, ["steps"]);
  if (isRecord(answer.health)) copy.health = withLists(answer.health, ["points"]);
  return copy as unknown as OperationState;
}

export const networkInterfaces = (answer: unknown): NetworkInterface[] =>
  list<unknown>(answer).map((item) => withLists<NetworkInterface>(item, ["dns"]));

export const wifiNetworks = (answer: unknown): WifiNetwork[] => list<WifiNetwork>(answer);

export const historyRecords = (answer: unknown): HistoryRecord[] => list<HistoryRecord>(answer);
