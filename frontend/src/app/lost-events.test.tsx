import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { streamResumed } from "@/bridge/transport";
import { aDevice, anOperation, renderPage } from "@/test/page";

const scanReport = (state: string) => ({
  state,
  networks: [],
  announced: [],
  unanswered: [],
  sweepOnly: [],
  summary: [],
  causes: [],
});

// Browser mode's event stream dropped and came back: what the core said meanwhile is lost.
describe("after events were lost", () => {
  it("reads the list again and ends a scan the core says has ended", async () => {
    const page = renderPage({
      path: "/",
      handlers: { StartScan: () => null, AutoConnect: () => Promise.reject(new Error("none")), ScanReport: () => scanReport("done") },
    });
    await screen.findByText("Velorin Hub 2");
    await page.emitIn("scan:started");
    expect(screen.getByText("Scanning… 0 found")).toBeInTheDocument();
    page.state.devices = [aDevice(), aDevice({ serial: "VF-1002", model: "Velorin Edge" })];
    await page.emitIn(streamResumed);
    expect(await screen.findByText("Velorin Edge")).toBeInTheDocument();
    expect(await screen.findByRole("button", { name: "Re-scan" })).toBeInTheDocument();
  });

  it("keeps a scan the core says still runs, and one whose start came while the core was asked", async () => {
    let answer: (report: unknown) => void = () => {};
    const page = renderPage({
      path: "/",
      handlers: {
        StartScan: () => null,
        AutoConnect: () => Promise.reject(new Error("none")),
        ScanReport: () => new Promise((resolve) => (answer = resolve)),
      },
    });
    const answered = (report: unknown) =>
      act(async () => {
        answer(report);
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
    await screen.findByText("Velorin Hub 2");
    await page.emitIn(streamResumed);
    await page.emitIn("scan:started");
    await answered(scanReport("done"));
    expect(screen.getByText("Scanning… 0 found")).toBeInTheDocument();
    await page.emitIn(streamResumed);
    await answered(scanReport("running"));
    expect(screen.getByText("Scanning… 0 found")).toBeInTheDocument();
    await page.emitIn("scan:done", 0);
    expect(await screen.findByRole("button", { name: "Re-scan" })).toBeInTheDocument();
  });

  it("asks the core how each running operation of a batch ended", async () => {
    const user = userEvent.setup();
    const devices = ["VF-1001", "VF-1002"].map((serial) => aDevice({ serial }));
    const page = renderPage({
      path: "/",
      devices,
      handlers: { StartScan: () => null, AutoConnect: () => Promise.reject(new Error("none")), StartReboot: () => null },
    });
    await user.click(await screen.findByRole("button", { name: "Table" }));
    await user.click(await screen.findByRole("checkbox", { name: "Select all shown" }));
    await user.click(screen.getByRole("button", { name: "Reboot" }));
    await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Reboot 2 devices" }));
    await waitFor(() => expect(page.callsOf("StartReboot")).toHaveLength(2));
    page.state.operation = anOperation({ key: "VF-1001", kind: "reboot", phase: "finished", outcome: "succeeded" });
    await page.emitIn(streamResumed);
    const panel = screen.getByRole("region", { name: /^Batch: / });
    await waitFor(() => expect(within(panel).getByRole("status")).toHaveTextContent("1 of 2 done"));
  });

  it("asks the core how an operation shown on the list stands", async () => {
    const page = renderPage({ path: "/", handlers: { StartScan: () => null, AutoConnect: () => Promise.reject(new Error("none")) } });
    await screen.findByText("Velorin Hub 2");
    await page.emitIn("op:progress", anOperation({ kind: "reboot", phase: "rebooting" }));
    expect(screen.getByText("Reboot: waiting for the device")).toBeInTheDocument();
    page.state.operation = anOperation({ kind: "reboot", phase: "finished", outcome: "succeeded" });
    await page.emitIn(streamResumed);
    await waitFor(() => expect(screen.queryByText("Reboot: waiting for the device")).not.toBeInTheDocument());
  });
});
