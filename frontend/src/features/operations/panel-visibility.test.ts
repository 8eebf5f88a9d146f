import { describe, expect, it } from "vitest";
import type { OperationPhase } from "@/bridge/types";
import { freshPanelMemory, seePanel } from "./panel-visibility";

// Each step: the phase and connected flag the panel is drawn with, and whether it shows.
type Step = [phase: OperationPhase | undefined, connected: boolean, visible: boolean];

function run(steps: Step[]): boolean[] {
  let memory = freshPanelMemory;
  return steps.map(([phase, connected]) => {
    const seen = seePanel(memory, phase, connected);
    memory = seen.memory;
    return seen.visible;
  });
}

describe("operation panel visibility", () => {
  it.each<[string, Step[]]>([
    ["hidden without a state or phase", [[undefined, true, false], ["", true, false]]],
    ["hidden for an operation finished before the visit", [["", true, false], ["finished", true, false], ["finished", false, false]]],
    ["shown once a later operation starts", [["finished", true, false], ["starting", true, true], ["finished", true, true]]],
    ["shown for an operation already running at the visit", [["running", true, true], ["finished", true, true]]],
    [
      "an outcome reached while disconnected stays until reconnected",
      [["rebooting", false, true], ["finished", false, true], ["finished", true, false]],
    ],
    [
      "a new operation clears the disconnected memory",
      [["running", true, true], ["finished", false, true], ["finished", true, false], ["starting", true, true], ["finished", true, true]],
    ],
  ])("%s", (_, steps) => {
    expect(run(steps)).toEqual(steps.map(([, , visible]) => visible));
  });
});
