// Every event name the core emits, written once. Per-session names end in the session id.
export const events = {
  scanStarted: "scan:started",
  scanDeviceFound: "scan:device-found",
  scanDone: "scan:done",
  deviceUpdated: "device:updated",
  opProgress: "op:progress",
  opDone: "op:done",
  termData: (sessionId: string) => `term:data:${sessionId}`,
  termExit: (sessionId: string) => `term:exit:${sessionId}`,
  logsData: (sessionId: string) => `logs:data:${sessionId}`,
  logsExit: (sessionId: string) => `logs:exit:${sessionId}`,
} as const;

export const scanEvents = [events.scanStarted, events.scanDeviceFound, events.scanDone] as const;
// Everything after which the device list may read differently.
export const deviceListEvents = [...scanEvents, events.deviceUpdated] as const;
export const operationEvents = [events.opProgress, events.opDone] as const;

const sessionEventPrefixes = [events.termData(""), events.termExit(""), events.logsData(""), events.logsExit("")];

// The events of one terminal or log session, named after its id.
export function isSessionEvent(name: string): boolean {
  return sessionEventPrefixes.some((prefix) => name.startsWith(prefix));
}
