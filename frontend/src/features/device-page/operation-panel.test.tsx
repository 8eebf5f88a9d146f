import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { OperationState, RecoveryStep } from "@/bridge/types";
import { liveRegionOf } from "@/test/live";
import { aDevice, anOperation, renderPage } from "@/test/page";

const panel = () => screen.getByRole("region", { name: "Operation" });
const step = (name: string, completed = false, error = ""): RecoveryStep => ({ name, completed, error });
const stepStates = () => within(panel()).getAllByRole("listitem").map((li) => `${li.textContent}:${li.dataset.state}`);

function recovery(fields: Partial<OperationState>, steps: RecoveryStep[] = []): OperationState {
  const base = anOperation({ branch: "rc", factoryReset: true, ...fields });
  return { ...base, recovery: { ...base.recovery, steps } };
}

describe("operation panel", () => {
  it("follows a recovery from its start to its success at a new address", async () => {
    const page = renderPage({ handlers: { CancelOperation: () => null, StopWaiting: () => null } });
    await screen.findByRole("button", { name: "Recover" });
    expect(screen.queryByRole("region", { name: "Operation" })).not.toBeInTheDocument();

    await page.emitIn("op:progress", recovery({ phase: "starting" }));
    expect(within(panel()).getByRole("heading", { name: "Recovery — rc + factory reset" })).toBeInTheDocument();
    expect(within(panel()).getByText("Starting…")).toBeInTheDocument();
    expect(within(panel()).getByRole("button", { name: "Cancel" })).toBeInTheDocument();
    for (const name of ["Download logs", "Recover", "Reboot"]) expect(screen.getByRole("button", { name })).toBeDisabled();

    const steps = [step("Download", true), step("Verify", true), step("Install"), step("Reset")];
    await page.emitIn("op:progress", recovery({ phase: "running" }, steps));
    expect(liveRegionOf(within(panel()).getByText("Running"))).toHaveAttribute("role", "status");
    expect(stepStates()).toEqual(["Download:done", "Verify:done", "Install:current", "Reset:waiting"]);
    // The steps are read when wanted, not announced one by one.
    expect(liveRegionOf(within(panel()).getByText("Install"))).toBeNull();

    await page.emitIn("op:progress", recovery({ phase: "rebooting" }, steps.map((s) => ({ ...s, completed: true }))));
    expect(within(panel()).getByText("Rebooting…")).toBeInTheDocument();
    expect(within(panel()).getByText("Factory reset finished and the device is rebooting.")).toBeInTheDocument();
    expect(within(panel()).queryByRole("button", { name: "Cancel" })).not.toBeInTheDocument();
    await userEvent.click(within(panel()).getByRole("button", { name: "Stop waiting" }));
    await waitFor(() => expect(page.callsOf("StopWaiting")).toEqual([["VF-1001"]]));

    await page.emitIn(
      "op:done",
      recovery({ phase: "finished", outcome: "succeeded", address: "10.0.0.7", addressMoved: true }, steps.map((s) => ({ ...s, completed: true }))),
    );
    expect(liveRegionOf(within(panel()).getByText("Succeeded"))).toHaveAttribute("role", "status");
    // "Stop waiting" is gone with the wait: the keyboard goes on from the panel's title.
    expect(within(panel()).getByRole("heading")).toHaveFocus();
    const outcome = within(panel()).getByText("Factory reset finished and the device is rebooting. Its address changed to 10.0.0.7.");
    expect(liveRegionOf(outcome)).toHaveAttribute("role", "status");
    expect(screen.getByRole("button", { name: "Recover" })).toBeEnabled();
  });

  it.each([
    [
      "unverified",
      { outcome: "unverified", reason: "the device did not come back within 2m0s" },
      "Unverified",
      "The result is unknown.the device did not come back within 2m0s",
    ],
    ["cancelled", { outcome: "cancelled" }, "Cancelled", "Stopped watching this device. It may still be working on its own — check it."],
    ["failed with a reason", { outcome: "failed", reason: "recovery failed: disk full" }, "Failed", "recovery failed: disk full"],
    ["failed without one", { outcome: "failed" }, "Failed", "The operation failed."],
    ["an outcome it does not know", { outcome: "exploded" }, "Failed", "The operation failed."],
  ] as const)("ends %s", async (_, end, badge, message) => {
    const page = renderPage();
    await screen.findByRole("button", { name: "Recover" });
    const steps = [step("Download", true), step("Install"), step("Reset")];
    await page.emitIn("op:progress", recovery({ phase: "running", factoryReset: false }, steps));
    await page.emitIn("op:done", { ...recovery({ phase: "finished", factoryReset: false }, steps), ...end });
    expect(within(panel()).getByText(badge)).toBeInTheDocument();
    expect(panel()).toHaveTextContent(message);
    // Nothing is current once the operation is over.
    expect(stepStates()).toEqual(["Download:done", "Install:waiting", "Reset:waiting"]);
    expect(within(panel()).queryByRole("button", { name: "Cancel" })).not.toBeInTheDocument();
  });

  // The page's clock ticks each second: a figure may lag the test's by one.
  it("tells the elapsed time, the step and the wait left, and the page's badge says what runs now", async () => {
    const page = renderPage();
    await screen.findByRole("button", { name: "Recover" });
    const header = () => screen.getByRole("heading", { level: 1 }).parentElement as HTMLElement;
    expect(within(header()).getByText("Online")).toBeInTheDocument();
    const steps = [step("Download", true), step("Verify", true), step("Install"), step("Reset")];
    await page.emitIn("op:progress", recovery({ phase: "running", startedAt: Date.now() - 83_000 }, steps));
    expect(panel()).toHaveTextContent(/Elapsed 1:2[234] · Step 3 of 4: Install/);
    expect(within(header()).getByText("Running")).toBeInTheDocument();
    await page.emitIn(
      "op:progress",
      recovery({ phase: "rebooting", startedAt: Date.now() - 90_000, waitUntil: Date.now() + 100_000 }, steps),
    );
    expect(panel()).toHaveTextContent(/Elapsed 1:(29|30|31) · waiting up to 1:(39|40|41) more/);
    await page.emitIn("op:done", recovery({ phase: "finished", outcome: "succeeded", startedAt: 1 }, steps));
    expect(panel()).not.toHaveTextContent("Elapsed");
    expect(within(header()).getByText("Online")).toBeInTheDocument();
  });

  it("shows a failed step in the error colour without its error text", async () => {
    const page = renderPage();
    await screen.findByRole("button", { name: "Recover" });
    await page.emitIn("op:progress", recovery({ phase: "running" }, [step("Download", true), step("Install", false, "no space")]));
    expect(stepStates()).toEqual(["Download:done", "Install:failed"]);
    expect(panel()).not.toHaveTextContent("no space");
  });

  it("follows a reboot: Restarting…, no Cancel, then back online; Cancel of a recovery calls the core", async () => {
    const page = renderPage({ handlers: { CancelOperation: () => null } });
    await screen.findByRole("button", { name: "Reboot" });
    await page.emitIn("op:progress", anOperation({ kind: "reboot", phase: "rebooting" }));
    expect(within(panel()).getByText("Reboot")).toBeInTheDocument();
    expect(within(panel()).getByText("Restarting…")).toBeInTheDocument();
    expect(
      within(panel()).getByText("Reboot initiated, the device is offline, waiting for it to come back..."),
    ).toBeInTheDocument();
    expect(within(panel()).queryByRole("button", { name: "Cancel" })).not.toBeInTheDocument();
    await page.emitIn("op:done", anOperation({ kind: "reboot", phase: "finished", outcome: "succeeded" }));
    expect(within(panel()).getByText("Device rebooted and is back online.")).toBeInTheDocument();

    await page.emitIn("op:progress", recovery({ phase: "running", factoryReset: false, branch: "master" }));
    expect(within(panel()).getByText("Recovery — master")).toBeInTheDocument();
    await userEvent.click(within(panel()).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(page.callsOf("CancelOperation")).toEqual([["VF-1001"]]));
  });
});

describe("operation panel visibility", () => {
  it("hides an operation that had finished before the page was opened", async () => {
    renderPage({ operation: anOperation({ kind: "reboot", phase: "finished", outcome: "succeeded" }) });
    await screen.findByRole("button", { name: "Reboot" });
    await waitFor(() => expect(screen.getByRole("button", { name: "Reboot" })).toBeEnabled());
    expect(screen.queryByRole("region", { name: "Operation" })).not.toBeInTheDocument();
  });

  it("keeps an outcome reached while disconnected until the page has reconnected, then removes it", async () => {
    const page = renderPage({
      devices: [aDevice({ connected: false })],
      handlers: { Connect: () => Promise.reject(new Error("dial 192.168.1.42:22: connection refused")) },
    });
    await screen.findByText("Waiting for the device — reconnecting…");
    await page.emitIn("op:progress", anOperation({ kind: "reboot", phase: "rebooting" }));
    await page.emitIn("op:done", anOperation({ kind: "reboot", phase: "finished", outcome: "succeeded" }));
    expect(within(panel()).getByText("Device rebooted and is back online.")).toBeInTheDocument();
    page.state.devices = [aDevice({ connected: true })];
    await page.emitIn("device:updated", page.state.devices[0]);
    await waitFor(() => expect(screen.queryByText("Waiting for the device — reconnecting…")).not.toBeInTheDocument());
    expect(screen.queryByRole("region", { name: "Operation" })).not.toBeInTheDocument();
  });

  it("keeps an outcome reached while connected until the page is left, also across tabs", async () => {
    const user = userEvent.setup();
    const page = renderPage();
    await screen.findByRole("button", { name: "Recover" });
    await page.emitIn("op:progress", recovery({ phase: "running" }));
    page.state.operation = recovery({ phase: "finished", outcome: "cancelled" });
    await page.emitIn("op:done", page.state.operation);
    await user.click(screen.getByRole("tab", { name: "Network" }));
    expect(screen.queryByRole("region", { name: "Operation" })).not.toBeInTheDocument();
    await user.click(screen.getByRole("tab", { name: "Overview" }));
    await waitFor(() => expect(page.callsOf("OperationState").length).toBeGreaterThan(1));
    expect(within(panel()).getByText("Cancelled")).toBeInTheDocument();
  });
});
