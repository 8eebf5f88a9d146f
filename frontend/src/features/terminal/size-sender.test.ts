import { describe, expect, it } from "vitest";
import { sizeSender } from "./size-sender";

// A core that answers each size when the test says so.
function heldCore() {
  const sent: string[] = [];
  const answers: { ok: () => void; fail: () => void }[] = [];
  const send = sizeSender(
    (id, cols, rows) =>
      new Promise<void>((ok, fail) => {
        sent.push(`${id} ${cols}x${rows}`);
        answers.push({ ok, fail: () => fail(new Error("session ended")) });
      }),
  );
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { sent, answers, send, settle };
}

describe("terminal sizes", () => {
  it("go one at a time, the newest after the one under way, and what the core has is not sent again", async () => {
    const core = heldCore();
    core.send("term-1", 80, 24);
    core.send("term-1", 90, 30);
    core.send("term-1", 100, 40);
    expect(core.sent).toEqual(["term-1 80x24"]);
    core.answers[0]?.ok();
    await core.settle();
    expect(core.sent).toEqual(["term-1 80x24", "term-1 100x40"]);
    core.send("term-1", 100, 40);
    core.answers[1]?.ok();
    await core.settle();
    core.send("term-1", 100, 40);
    expect(core.sent).toHaveLength(2);
    core.send("term-2", 100, 40);
    expect(core.sent.at(-1)).toBe("term-2 100x40");
  });

  it("send a size again after a call that failed", async () => {
    const core = heldCore();
    core.send("term-1", 80, 24);
    core.answers[0]?.fail();
    await core.settle();
    core.send("term-1", 80, 24);
    expect(core.sent).toEqual(["term-1 80x24", "term-1 80x24"]);
  });
});
