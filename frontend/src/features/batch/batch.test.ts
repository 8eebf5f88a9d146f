import { describe, expect, it } from "vitest";
import { anOperation } from "@/test/records";
import { batchReducer, dueItems, type Batch, type BatchAction } from "./batch";

const run = (actions: BatchAction[], start?: Batch) => actions.reduce(batchReducer, start);
const begin = (kind: "recover" | "reboot" | "logs", keys: string[]): BatchAction => ({
  type: "begin",
  kind,
  keys,
  branch: "master",
  factoryReset: true,
});
const steps = [
  { name: "download", completed: true, error: "" },
  { name: "install", completed: false, error: "" },
  { name: "verify", completed: false, error: "" },
];

describe("a batch", () => {
  it("starts no more than the limit at once, the next one as soon as one ends", () => {
    let batch = run([begin("reboot", ["A", "B", "C"])]);
    expect(dueItems(batch, 2).map((i) => i.key)).toEqual(["A", "B"]);
    batch = run(
      [
        { type: "starting", key: "A", at: 0 },
        { type: "starting", key: "B", at: 0 },
      ],
      batch,
    );
    expect(dueItems(batch, 2)).toEqual([]);
    batch = run([{ type: "ended", key: "A", outcome: "failed", reason: "device is busy", savedTo: "", at: 5 }], batch);
    expect(dueItems(batch, 2).map((i) => i.key)).toEqual(["C"]);
  });

  it("follows its own operations' phase, step and new address, and ends each on its outcome", () => {
    let batch = run([begin("recover", ["A"]), { type: "starting", key: "A", at: 1000 }, { type: "started", key: "A" }]);
    const progress = (fields: Parameters<typeof anOperation>[0], at = 2000): BatchAction => ({
      type: "progress",
      state: anOperation({ key: "A", ...fields }),
      at,
    });
    batch = run([progress({ kind: "reboot", phase: "finished", outcome: "succeeded" })], batch);
    expect(batch?.items[0]?.stage).toBe("running");
    batch = run([progress({ phase: "running", recovery: { ...anOperation().recovery, steps } })], batch);
    expect(batch?.items[0]).toMatchObject({ phase: "running", step: "Step 2 of 3: install" });
    batch = run([progress({ phase: "rebooting" })], batch);
    expect(batch?.items[0]?.step).toBe("Waiting for the device to come back");
    batch = run([progress({ phase: "finished", outcome: "succeeded", addressMoved: true, address: "10.0.0.9" }, 9000)], batch);
    expect(batch?.items[0]).toMatchObject({ stage: "finished", outcome: "succeeded", movedTo: "10.0.0.9", endedAt: 9000 });
  });

  it("retries only the failed ones, and is dismissed only when every device is done", () => {
    let batch = run([
      begin("recover", ["A", "B", "C"]),
      { type: "ended", key: "A", outcome: "failed", reason: "step install failed", savedTo: "", at: 1 },
      { type: "ended", key: "B", outcome: "succeeded", reason: "", savedTo: "", at: 1 },
      { type: "starting", key: "C", at: 1 },
    ]);
    expect(run([{ type: "dismiss" }], batch)).toBe(batch);
    batch = run([{ type: "retryFailed" }], batch);
    expect(batch?.items.map((i) => [i.key, i.stage, i.reason])).toEqual([
      ["A", "queued", ""],
      ["B", "finished", ""],
      ["C", "starting", ""],
    ]);
    batch = run([{ type: "ended", key: "C", outcome: "succeeded", reason: "", savedTo: "", at: 2 }], batch);
    expect(run([{ type: "dismiss" }], batch)).toBe(batch);
    batch = run([{ type: "ended", key: "A", outcome: "succeeded", reason: "", savedTo: "", at: 3 }], batch);
    expect(run([{ type: "dismiss" }], batch)).toBeUndefined();
  });
});
