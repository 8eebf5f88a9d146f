import { useRef } from "react";
import { freshPanelMemory, seePanel } from "./panel-visibility";
import { useOperation } from "./useOperation";

// Held by the device page for its whole visit, so that switching tabs keeps the memory; evaluated
// on every drawing of the page.
export function usePanelVisibility(deviceKey: string, connected: boolean): boolean {
  const phase = useOperation(deviceKey)?.phase;
  const memory = useRef(freshPanelMemory);
  const seen = seePanel(memory.current, phase, connected);
  memory.current = seen.memory;
  return seen.visible;
}
