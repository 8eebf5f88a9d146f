import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { aDevice, renderPage } from "@/test/page";

const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const failedLine = "Last attempt failed: dial 192.168.1.42:22: connection refused. Retrying every 5 seconds.";

beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => vi.useRealTimers());

function refusing() {
  return () => Promise.reject(new Error("Error: dial 192.168.1.42:22: connection refused"));
}

describe("reconnect loop", () => {
  it("tries every 5 seconds while the device is not connected, showing the last failure without its Error:", async () => {
    const page = renderPage({ devices: [aDevice({ connected: false })], handlers: { Connect: refusing() } });
    expect(await screen.findByText("Waiting for the device — reconnecting…")).toBeInTheDocument();
    expect(await screen.findByText(failedLine)).toBeInTheDocument();
    expect(page.callsOf("Connect")).toEqual([["VF-1001"]]);
    await tick(4900);
    expect(page.callsOf("Connect")).toHaveLength(1);
    await tick(100);
    expect(page.callsOf("Connect")).toHaveLength(2);
  });

  it("Retry now drops the scheduled attempt and tries at once; it reads Connecting… while an attempt runs", async () => {
    let answer: (() => void) | undefined;
    let fail = true;
    const page = renderPage({
      devices: [aDevice({ connected: false })],
      handlers: {
        Connect: () =>
          fail
            ? Promise.reject(new Error("dial 192.168.1.42:22: connection refused"))
            : new Promise<void>((resolve) => (answer = resolve)),
      },
    });
    await screen.findByText(failedLine);
    await tick(3000);
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Retry now" }));
    await waitFor(() => expect(page.callsOf("Connect")).toHaveLength(2));
    const busy = screen.getByRole("button", { name: "Connecting…" });
    expect(busy).toBeDisabled();
    // The failure line waits while an attempt runs.
    expect(screen.queryByText(failedLine)).not.toBeInTheDocument();
    // The attempt that was scheduled before the retry is gone.
    await tick(2500);
    expect(page.callsOf("Connect")).toHaveLength(2);
    const listReads = page.callsOf("ListDevices").length;
    page.state.devices = [aDevice({ connected: true })];
    await act(async () => answer?.());
    await waitFor(() => expect(page.callsOf("ListDevices").length).toBeGreaterThan(listReads));
    await waitFor(() => expect(screen.queryByText("Waiting for the device — reconnecting…")).not.toBeInTheDocument());
    await tick(20_000);
    expect(page.callsOf("Connect")).toHaveLength(2);
  });

  it("starts again when the core reports the device disconnected, and stops when the page moves to another device", async () => {
    const page = renderPage({
      devices: [aDevice(), aDevice({ serial: "VF-2002", model: "Velorin Hub 3" })],
      handlers: { Connect: refusing() },
    });
    expect(await screen.findByRole("heading", { name: "Velorin Hub 2" })).toBeInTheDocument();
    expect(page.callsOf("Connect")).toHaveLength(0);
    page.state.devices = [aDevice({ connected: false }), aDevice({ serial: "VF-2002", model: "Velorin Hub 3" })];
    await page.emitIn("device:updated", page.state.devices[0]);
    await screen.findByText(failedLine);
    expect(page.callsOf("Connect")).toEqual([["VF-1001"]]);
    await act(() => page.router.navigate({ to: "/device/$serial", params: { serial: "VF-2002" } }));
    expect(await screen.findByRole("heading", { name: "Velorin Hub 3" })).toBeInTheDocument();
    await tick(20_000);
    expect(page.callsOf("Connect")).toEqual([["VF-1001"]]);
  });

  it("does not try a device that is not in the list", async () => {
    const page = renderPage({ devices: [], handlers: { Connect: refusing() } });
    expect(await screen.findByText("Device not found — it may have gone offline.")).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "Back to devices" })).toHaveAttribute("href", "/");
    await tick(10_000);
    expect(page.callsOf("Connect")).toHaveLength(0);
  });
});
