// @vitest-environment node
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { events } from "./events";

// Every name the core emits: `emit("name", …)`, or `emit("prefix:" + id, …)` for a session's events.
const coreApp = fileURLToPath(new URL("../../../src/app/", import.meta.url));

function coreEventNames(): string[] {
  const names = new Set<string>();
  for (const file of readdirSync(coreApp)) {
    if (!file.endsWith(".cpp") || file.endsWith("_test.cpp")) continue;
    const source = readFileSync(join(coreApp, file), "utf8");
    for (const match of source.matchAll(/\bemit\(\s*"([^"]+)"/g)) names.add(match[1] ?? "");
  }
  return [...names].sort();
}

describe("event names", () => {
  it("append the session id to a session's events", () => {
    expect([events.termData("term-3"), events.termExit("term-3")]).toEqual(["term:data:term-3", "term:exit:term-3"]);
    expect([events.logsData("logs-4"), events.logsExit("logs-4")]).toEqual(["logs:data:logs-4", "logs:exit:logs-4"]);
  });

  it("are the names the core emits, no more and no fewer", () => {
    const page = Object.values(events).map((name) => (typeof name === "function" ? name("") : name));
    expect(page.sort()).toEqual(coreEventNames());
  });
});
