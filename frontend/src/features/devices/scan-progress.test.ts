import { describe, expect, it } from "vitest";
import { deviceFound, notScanning, scanDone, scanStarted, type ScanProgress } from "./scan-progress";

const device = (serial: string, addresses: string[] = []) => ({ serial, addresses });

function run(...steps: ((p: ScanProgress) => ScanProgress)[]): ScanProgress {
  return steps.reduce((p, step) => step(p), notScanning);
}

const found = (payload: unknown) => (p: ScanProgress) => deviceFound(p, payload);
const done = (payload?: unknown) => (p: ScanProgress) => scanDone(p, payload);

describe("scan progress", () => {
  it.each([
    ["one device announced twice counts once", [found(device("VF-1")), found(device("VF-1"))], 1],
    ["a serial-less device counts by its first address", [found(device("", ["10.0.0.7", "10.0.0.8"])), found(device("", ["10.0.0.7"]))], 1],
    ["a device without serial or address is not counted", [found(device("")), found(null), found("VF-1")], 0],
    ["two devices count two", [found(device("VF-1")), found(device("", ["10.0.0.7"]))], 2],
  ])("%s", (_, steps, count) => {
    expect(run(scanStarted, ...steps)).toMatchObject({ scanning: true, found: count });
  });

  it.each([[undefined], ["3"], [null], [{ count: 3 }], [[3]]])(
    "a scan:done carrying %j keeps the counted number and ends the scan",
    (payload) => {
      expect(run(scanStarted, found(device("VF-1")), found(device("VF-2")), done(payload))).toMatchObject({
        scanning: false,
        found: 2,
      });
    },
  );

  it("a scan:done carrying a number takes it, and a new scan starts from nothing", () => {
    const ended = run(scanStarted, found(device("VF-1")), found(device("VF-2")), done(3));
    expect(ended).toMatchObject({ scanning: false, found: 3 });
    const again = run(() => ended, scanStarted, found(device("VF-1")));
    expect(again).toMatchObject({ scanning: true, found: 1 });
  });
});
