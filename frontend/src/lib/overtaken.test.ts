import { QueryObserver, type QueryClient } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { markInvalid, rereadWhenOvertaken } from "./overtaken";
import { createQueryClient } from "./queries";

let client: QueryClient;
const key = ["devices"];
const tick = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  client = createQueryClient();
  client.mount();
});

afterEach(() => {
  client.unmount();
  client.clear();
  vi.useRealTimers();
});

// A read per call that the test answers; the entry shown by one view.
function entry() {
  const answers: ((v: string[]) => void)[] = [];
  const read = vi.fn(() => new Promise<string[]>((resolve) => answers.push(resolve)));
  const observer = new QueryObserver(client, { queryKey: key, ...rereadWhenOvertaken(read) });
  observer.subscribe(() => {});
  const shown = () => observer.getCurrentResult().data;
  return { read, answers, shown };
}

describe("reads that events overtake", () => {
  it("asks once more after a read that events overtook, and keeps only that answer", async () => {
    const { read, answers, shown } = entry();
    await tick();
    answers[0]?.(["first"]);
    await tick();
    markInvalid(client, key);
    await tick();
    expect(read).toHaveBeenCalledTimes(2);
    for (let i = 0; i < 3; i++) markInvalid(client, key);
    await tick();
    expect(read).toHaveBeenCalledTimes(2);
    answers[1]?.(["overtaken"]);
    await tick();
    expect(read).toHaveBeenCalledTimes(3);
    expect(shown()).toEqual(["first"]);
    answers[2]?.(["latest"]);
    await tick();
    expect(shown()).toEqual(["latest"]);
    expect(read).toHaveBeenCalledTimes(3);
  });

  it("keeps the first read's answer when events come before the entry has one", async () => {
    const { read, answers, shown } = entry();
    await tick();
    markInvalid(client, key);
    markInvalid(client, key);
    await tick();
    answers[0]?.(["first"]);
    await tick();
    expect(shown()).toEqual(["first"]);
    expect(read).toHaveBeenCalledTimes(1);
  });

  it("stops reading when a plain invalidation replaces an overtaken read", async () => {
    const { read, answers, shown } = entry();
    await tick();
    answers[0]?.(["first"]);
    await tick();
    markInvalid(client, key);
    await tick();
    markInvalid(client, key);
    void client.invalidateQueries({ queryKey: key });
    await tick();
    expect(read).toHaveBeenCalledTimes(3);
    markInvalid(client, key);
    answers[1]?.(["cancelled"]);
    await tick();
    expect(read).toHaveBeenCalledTimes(3);
    answers[2]?.(["overtaken"]);
    await tick();
    expect(read).toHaveBeenCalledTimes(4);
    answers[3]?.(["latest"]);
    await tick();
    expect(shown()).toEqual(["latest"]);
  });
});
