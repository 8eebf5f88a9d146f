import { fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { renderPage, unlockServiceMode } from "@/test/page";

// jsdom lays nothing out: here a box is 160 pixels high and its content as high as the element in it
// says, so that the lines in sight are drawn as in a browser.
beforeEach(() => {
  vi.spyOn(Element.prototype, "clientHeight", "get").mockReturnValue(160);
  vi.spyOn(Element.prototype, "scrollHeight", "get").mockImplementation(function (this: Element) {
    return Number.parseFloat((this.firstElementChild as HTMLElement | null)?.style.height ?? "") || 0;
  });
});

async function openLogs(handlers: Record<string, (...args: unknown[]) => unknown> = {}) {
  const user = userEvent.setup();
  const page = renderPage({
    handlers: { StartLogs: () => "logs-2", StopLogs: () => undefined, SaveLog: () => undefined, ...handlers },
  });
  await screen.findByRole("tab", { name: "Overview" });
  await unlockServiceMode(user);
  await user.click(await screen.findByRole("tab", { name: "Logs" }));
  const chunk = (text: string) => page.emitIn("logs:data:logs-2", text);
  return { user, page, chunk };
}

const numbered = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, i) => `line ${from + i}\n`).join("");
const drawn = () =>
  Array.from(screen.getByRole("log").querySelectorAll(":scope > div > div > div"), (block) =>
    (block.textContent ?? "").split("\n"),
  ).flat();

describe("the live logs view", () => {
  it("shows the journal's lines, pauses, filters, exports the shown lines and saves what came", async () => {
    const { user, page, chunk } = await openLogs();
    expect(screen.getByText("Waiting for logs…")).toBeInTheDocument();
    await waitFor(() => expect(page.callsOf("StartLogs")).toEqual([["VF-1001"]]));
    await chunk("kernel: eth0 up\n\nsshd[7]: Accepted password");
    await chunk(" for velorinadmin\n");
    await waitFor(() => expect(screen.getByText("3 lines")).toBeInTheDocument());
    expect(drawn()).toEqual(["kernel: eth0 up", "sshd[7]: Accepted password", " for velorinadmin"]);

    await user.click(screen.getByRole("button", { name: "Pause" }));
    await chunk("late: one\nlate: two\n");
    await screen.findByText("3 lines · paused");
    await user.type(screen.getByPlaceholderText("Filter…"), "SSHD");
    await screen.findByText("1 lines · paused");
    await user.click(screen.getByRole("button", { name: "Export" }));
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() =>
      expect(page.callsOf("SaveLog")).toEqual([
        ["kernel: eth0 up\nsshd[7]: Accepted password\n for velorinadmin"],
        ["kernel: eth0 up\n\nsshd[7]: Accepted password for velorinadmin\nlate: one\nlate: two\n"],
      ]),
    );
    await user.clear(screen.getByPlaceholderText("Filter…"));
    await user.click(screen.getByRole("button", { name: "Resume" }));
    await screen.findByText("5 lines");

    await user.click(screen.getByRole("button", { name: "Clear" }));
    await screen.findByText("Waiting for logs…");
    await user.click(screen.getByRole("tab", { name: "Overview" }));
    expect(page.callsOf("StopLogs")).toEqual([["logs-2"]]);
  });

  // Both filters keep the block's first and last line and as many lines in all.
  it("draws the lines of the new filter when it keeps as many lines with the same ends", async () => {
    const { user, chunk } = await openLogs();
    await chunk("1 xy\n2 x\n3 y\n4 xy\n");
    await screen.findByText("4 lines");
    const filter = screen.getByPlaceholderText("Filter…");
    await user.type(filter, "x");
    await screen.findByText("3 lines");
    expect(drawn()).toEqual(["1 xy", "2 x", "4 xy"]);
    await user.type(filter, "y", { initialSelectionStart: 0, initialSelectionEnd: 1 });
    await waitFor(() => expect(drawn()).toEqual(["1 xy", "3 y", "4 xy"]));
  });

  it("draws only the lines in sight, the newest while following", async () => {
    const { chunk } = await openLogs();
    await chunk(numbered(1, 5000));
    await screen.findByText("5000 lines");
    await waitFor(() => expect(drawn()).toContain("line 5000"));
    expect(drawn().length).toBeLessThan(50);
    expect(drawn()).toEqual(drawn().map((_, i) => `line ${5001 - drawn().length + i}`));
  });

  it("stops following when scrolled up, keeps the lines in sight as the cap drops lines, and goes to the newest on request", async () => {
    const { user, chunk } = await openLogs();
    await chunk(numbered(1, 5000));
    await waitFor(() => expect(drawn()).toContain("line 5000"));
    const box = screen.getByRole("log");
    // The box counts its scroll up from the newest line, as a negative number.
    const scrolledFromTop = () => box.scrollTop + box.scrollHeight - box.clientHeight;
    box.scrollTop = 1600 - (box.scrollHeight - box.clientHeight);
    fireEvent.scroll(box);
    await waitFor(() => expect(drawn()).toContain("line 101"));
    const inSight = drawn();
    await chunk(numbered(5001, 5010));
    // The ten lines dropped at the top were 160 pixels.
    await waitFor(() => expect(scrolledFromTop()).toBe(1440));
    expect(drawn()).toEqual(inSight);
    await user.click(screen.getByRole("button", { name: "Newest lines" }));
    await waitFor(() => expect(drawn()).toContain("line 5010"));
    expect(box.scrollTop).toBe(0);
    expect(screen.queryByRole("button", { name: "Newest lines" })).toBeNull();
  });

  it("says why the journal could not be followed instead of waiting for logs", async () => {
    await openLogs({ StartLogs: () => Promise.reject(new Error("Error: device is not connected")) });
    expect(await screen.findByText("Couldn't start the live logs: device is not connected")).toBeInTheDocument();
    expect(screen.queryByText("Waiting for logs…")).toBeNull();
  });

  it("shows the journal's first lines also when they came before StartLogs answered", async () => {
    let answer: (id: string) => void = () => {};
    const { page } = await openLogs({ StartLogs: () => new Promise<string>((resolve) => (answer = resolve)) });
    await page.emitIn("logs:data:logs-7", "boot: first\nboot: second\n");
    answer("logs-7");
    await waitFor(() => expect(drawn()).toEqual(["boot: first", "boot: second"]));
  });

  it("stops a stream whose id arrives after the tab was left", async () => {
    let answer: ((id: string) => void) | undefined;
    const { user, page } = await openLogs({ StartLogs: () => new Promise<string>((resolve) => (answer = resolve)) });
    await user.click(screen.getByRole("tab", { name: "Overview" }));
    expect(page.callsOf("StopLogs")).toEqual([]);
    answer?.("logs-4");
    await waitFor(() => expect(page.callsOf("StopLogs")).toEqual([["logs-4"]]));
  });

  it("lets the journal be scrolled by keyboard without reading each line out", async () => {
    await openLogs();
    const box = screen.getByRole("log", { name: "Journal" });
    expect(box).toHaveAttribute("tabindex", "0");
    expect(box).toHaveAttribute("aria-live", "off");
  });
});
