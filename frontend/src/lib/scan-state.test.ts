import { describe, expect, it } from "vitest";
import { deviceFound, noScan, scanDone, scanStarted, type ScanState } from "./scan-state";

const device = (serial: string, addresses: string[] = []) => ({ serial, addresses });

function run(...steps: ((s: ScanState) => ScanState)[]): ScanState {
  return steps.reduce((s, step) => step(s), noScan);
}

const found = (payload: unknown) => (s: ScanState) => deviceFound(s, payload);
const done = (payload?: unknown) => (s: ScanState) => scanDone(s, payload);

describe("scan state", () => {
  it.each([
    ["one device announced twice counts once", [found(device("VF-1")), found(device("VF-1"))], 1],
    ["a serial-less device counts by its first address", [found(device("", ["10.0.0.7", "10.0.0.8"])), found(device("", ["10.0.0.7"]))], 1],
    ["a device without serial or address is not counted", [found(device("")), found(null), found("VF-1")], 0],
    ["two devices count two", [found(device("VF-1")), found(device("", ["10.0.0.7"]))], 2],
  ])("%s", (_, steps, count) => {
    expect(run(scanStarted, ...steps)).toMatchObject({ running: 1, found: count });
  });

  it.each([[undefined], ["3"], [null], [{ count: 3 }], [[3]]])(
    "a scan:done carrying %j keeps the counted number and ends the scan",
    (payload) => {
      expect(run(scanStarted, found(device("VF-1")), found(device("VF-2")), done(payload))).toMatchObject({
        running: 0,
        rounds: 1,
        found: 2,
      });
    },
  );

  it("a scan:done carrying a number takes it, and a new scan starts from nothing", () => {
    const ended = run(scanStarted, found(device("VF-1")), found(device("VF-2")), done(3));
    expect(ended).toMatchObject({ running: 0, found: 3 });
    const again = run(() => ended, scanStarted, found(device("VF-1")));
    expect(again).toMatchObject({ running: 1, found: 1 });
  });

  it.each([
    ["the replaced scan's end keeps the newest scan and its count", [scanStarted, scanStarted, found(device("VF-1")), done(5)], { running: 1, rounds: 0, found: 1 }],
    ["the newest scan's end ends the scanning", [scanStarted, scanStarted, done(5), done(2)], { running: 0, rounds: 1, found: 2 }],
    ["an end without a start seen ends the scanning once", [done(0)], { running: 0, rounds: 1, found: 0 }],
  ])("%s", (_, steps, state) => {
    expect(run(...steps)).toMatchObject(state);
  });
});
