// @vitest-environment node
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { operationNames, type OperationName } from "./operations";

// The core's table of bound operations: every `.bind("Name", …)` in its bridge sources.
const coreBridge = fileURLToPath(new URL("../../../src/bridge/", import.meta.url));

function coreNames(): string[] {
  const names: string[] = [];
  for (const file of readdirSync(coreBridge)) {
    if (!file.endsWith(".cpp") || file.endsWith("_test.cpp")) continue;
    const source = readFileSync(join(coreBridge, file), "utf8");
    for (const match of source.matchAll(/\.bind\(\s*"([^"]+)"/g)) names.push(match[1] ?? "");
  }
  return names.sort();
}

// Called by the page, not yet bound in the core. Take a name off when the core binds it.
const pendingInTheCore: OperationName[] = [];

// Bound in the core, never called by the page.
const notCalledByThePage = ["DeviceStatus", "RefreshDeviceInfo", "RefreshVersions"];

describe("the page's operations against the core's table", () => {
  const bound = coreNames();

  it("finds the core's table", () => {
    expect(bound).toContain("ListDevices");
  });

  it("calls only operations the core binds, apart from those pending there", () => {
    const unbound = operationNames.filter((name) => !bound.includes(name));
    expect(unbound.sort()).toEqual([...pendingInTheCore].sort());
  });

  it("has a function for every operation the core binds, apart from those the page does not call", () => {
    const missing = bound.filter((name) => !(operationNames as string[]).includes(name));
    expect(missing).toEqual([...notCalledByThePage].sort());
  });
});
