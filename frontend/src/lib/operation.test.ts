import { describe, expect, expectTypeOf, it } from "vitest";
import type { OperationOutcome, OperationPhase } from "@/bridge/types";
import { isOperationActive, outcomeOf } from "./operation";

describe("operation state", () => {
  it("has the phases and outcomes the core writes, and no others", () => {
    expectTypeOf<OperationPhase>().toEqualTypeOf<"" | "starting" | "running" | "rebooting" | "finished">();
    expectTypeOf<OperationOutcome>().toEqualTypeOf<"" | "succeeded" | "unverified" | "cancelled" | "failed">();
  });

  it.each([
    [undefined, false],
    ["", false],
    ["starting", true],
    ["running", true],
    ["rebooting", true],
    ["finished", false],
  ] as const)("is active in phase %j: %s", (phase, active) => {
    expect(isOperationActive(phase === undefined ? undefined : { phase })).toBe(active);
  });

  it.each([
    ["succeeded", "succeeded"],
    ["unverified", "unverified"],
    ["cancelled", "cancelled"],
    ["failed", "failed"],
    ["", "failed"],
    ["exploded", "failed"],
  ])("tells a finished outcome %j as %s", (outcome, shown) => {
    expect(outcomeOf({ phase: "finished", outcome: outcome as OperationOutcome })).toBe(shown);
  });

  it("has no outcome before the operation finished", () => {
    expect(outcomeOf(undefined)).toBeUndefined();
    expect(outcomeOf({ phase: "running", outcome: "" })).toBeUndefined();
  });
});
