import type { OperationPhase } from "@/bridge/types";

// What the panel remembers for one visit of the device page.
export interface PanelMemory {
  // Undefined until a phase is first seen; then whether that phase was "finished". Once false it
  // stays false for the visit.
  firstSightFinished: boolean | undefined;
  finishedWhileDisconnected: boolean;
}

export const freshPanelMemory: PanelMemory = { firstSightFinished: undefined, finishedWhileDisconnected: false };

// An operation that finished before the visit stays hidden; one that ended while the connection was
// down stays on screen until the page has reconnected.
export function seePanel(
  memory: PanelMemory,
  phase: OperationPhase | undefined,
  connected: boolean,
): { memory: PanelMemory; visible: boolean } {
  if (!phase) return { memory, visible: false };
  const finished = phase === "finished";
  const firstSightFinished = memory.firstSightFinished === undefined ? finished : memory.firstSightFinished && finished;
  const finishedWhileDisconnected = finished ? memory.finishedWhileDisconnected || !connected : false;
  const next = { firstSightFinished, finishedWhileDisconnected };
  return { memory: next, visible: !firstSightFinished && !(finishedWhileDisconnected && connected) };
}
