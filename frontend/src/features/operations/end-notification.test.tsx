import { screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { anOperation, renderPage } from "@/test/page";

const shown: { title: string; body: string }[] = [];
class FakeNotification {
  static permission = "granted";
  static requestPermission = vi.fn();
  constructor(title: string, options: { body: string }) {
    shown.push({ title, body: options.body });
  }
}

beforeEach(() => {
  shown.length = 0;
  vi.stubGlobal("Notification", FakeNotification);
});
afterEach(() => vi.unstubAllGlobals());

describe("a desktop notification at the end of long work", () => {
  it("tells how an operation of 30 s or more ended, only while the page is not in front", async () => {
    const focused = vi.spyOn(document, "hasFocus").mockReturnValue(false);
    const page = renderPage();
    await screen.findByRole("button", { name: "Recover" });
    const ended = (startedAt: number) =>
      anOperation({ phase: "finished", outcome: "succeeded", startedAt, addressMoved: true, address: "10.0.0.7" });

    await page.emitIn("op:done", ended(Date.now() - 29_000));
    expect(shown).toEqual([]);
    await page.emitIn("op:done", ended(Date.now() - 31_000));
    expect(shown).toEqual([{ title: "VF-1001: Recovery — Succeeded", body: "Back at 10.0.0.7." }]);
    focused.mockReturnValue(true);
    await page.emitIn("op:done", ended(Date.now() - 31_000));
    expect(shown).toHaveLength(1);
  });
});
