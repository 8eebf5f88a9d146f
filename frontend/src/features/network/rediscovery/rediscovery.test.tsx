import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NetworkInterface } from "@/bridge/types";
import { aDevice, renderPage } from "@/test/page";

const eth0: NetworkInterface = {
  code: "eth0",
  type: "eth",
  mac: "aa:bb:cc:dd:ee:01",
  dhcp: true,
  ip: "192.168.1.42",
  mask: "255.255.255.0",
  dns: [],
  gateway: "",
  metric: 100,
  primary: true,
  ssid: "",
  is_up: true,
};
const other = aDevice({ serial: "VF-2002", model: "Velorin Hub 3", addresses: ["192.168.1.43"] });
const moved = aDevice({ addresses: ["192.168.1.150"], connected: false });

beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => vi.useRealTimers());

const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

// VF-1001 is moved to 192.168.1.150 from its page; the page then leaves for the list.
async function applyAndLeave() {
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
  const page = renderPage({
    devices: [aDevice(), other],
    handlers: { NetworkConfig: () => [eth0], SetEthernet: () => undefined, StartScan: () => undefined },
  });
  await user.click(await screen.findByRole("tab", { name: "Network" }));
  await user.click(await screen.findByLabelText("Static IP"));
  await user.type(screen.getByLabelText("IP address"), "{Control>}a{/Control}192.168.1.150");
  await user.click(screen.getByRole("button", { name: "Apply network settings" }));
  await user.click(screen.getByRole("button", { name: "Apply & rediscover" }));
  await tick(1500);
  await waitFor(() => expect(page.router.state.location.pathname).toBe("/"));
  return { user, page, scans: () => page.callsOf("StartScan").length };
}

describe("following a device after its network change", () => {
  it("looks again on the list, and stops once the user opens another device's page", async () => {
    const { page, scans } = await applyAndLeave();
    await page.emitIn("scan:started");
    await page.emitIn("scan:done", 1);
    const before = scans();
    await tick(1000);
    expect(scans()).toBe(before + 1);

    await act(() => page.router.navigate({ to: "/device/$serial", params: { serial: "VF-2002" } }));
    await screen.findByRole("heading", { name: "Velorin Hub 3" });
    expect(screen.queryByTestId("follow-notice")).toBeNull();
    await page.emitIn("scan:started");
    await page.emitIn("scan:done", 1);
    await tick(90_000);
    expect(scans()).toBe(before + 1);
    expect(page.router.state.location.pathname).toBe("/device/VF-2002");
  });

  it("does not take the user away from an open dialog when the device turns up", async () => {
    const { user, page } = await applyAndLeave();
    await user.click(await screen.findByRole("button", { name: "Add by address" }));
    await user.type(screen.getByLabelText("Address"), "10.0.0.");
    page.state.devices = [moved, other];
    await page.emitIn("scan:device-found", moved);
    await tick(2000);
    expect(page.router.state.location.pathname).toBe("/");
    expect(screen.getByLabelText("Address")).toHaveValue("10.0.0.");
    expect(screen.getByTestId("follow-notice")).toHaveTextContent("VF-1001 found again at 192.168.1.150");
  });
});
