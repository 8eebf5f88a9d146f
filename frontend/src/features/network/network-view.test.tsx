import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { NetworkInterface, WifiNetwork } from "@/bridge/types";
import { aDevice, renderPage } from "@/test/page";

const eth0: NetworkInterface = {
  code: "eth0",
  type: "eth",
  mac: "aa:bb:cc:dd:ee:01",
  dhcp: true,
  ip: "192.168.1.42",
  mask: "255.255.255.0",
  dns: ["1.1.1.1"],
  gateway: "192.168.1.1",
  metric: 100,
  primary: true,
  ssid: "",
  is_up: true,
};
const wlan0: NetworkInterface = { ...eth0, code: "wlan0", type: "wlan", ip: "", mask: "", gateway: "", dns: [], primary: false };
const network = (ssid: string, signalLevel: string, encrypted: boolean): WifiNetwork => ({
  ssid,
  bssid: `bssid-${ssid}`,
  signalLevel,
  frequency: "2412",
  flags: "",
  connected: false,
  encrypted,
});

async function openNetworkTab(handlers: Record<string, (...args: unknown[]) => unknown>) {
  const user = userEvent.setup();
  const page = renderPage({
    handlers: { NetworkConfig: () => [eth0, wlan0], WifiStatus: () => ({ state: "DISCONNECTED", ssid: "", bssid: "" }), ...handlers },
  });
  await user.click(await screen.findByRole("tab", { name: "Network" }));
  await screen.findByTestId("eth-eth0");
  return { user, page };
}

afterEach(() => vi.useRealTimers());

describe("network configuration view: structure and focus", () => {
  it("heads each card with its interface, and gives the focus back from the dialogs to what opened them", async () => {
    const { user } = await openNetworkTab({ WifiScan: () => [network("Guest", "-50", false)] });
    expect(screen.getByRole("heading", { name: "Ethernet eth0" })).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Wi-Fi wlan0" })).toBeInTheDocument();
    await user.click(screen.getByLabelText("Static IP"));
    await user.clear(screen.getByLabelText("IP address"));
    await user.type(screen.getByLabelText("IP address"), "192.168.1.150");
    const apply = screen.getByRole("button", { name: "Apply network settings" });
    apply.focus();
    await user.keyboard("{Enter}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    await waitFor(() => expect(apply).toHaveFocus());

    await user.click(screen.getByRole("button", { name: "Scan networks" }));
    const connect = await screen.findByRole("button", { name: "Connect to Guest" });
    connect.focus();
    await user.keyboard("{Enter}");
    expect(screen.getByRole("dialog", { name: 'Connect to "Guest"' })).toBeInTheDocument();
    await user.keyboard("{Escape}");
    await waitFor(() => expect(connect).toHaveFocus());
  });
});

// Whole-page tests with real waits of the page (the move after an apply, the join's status tries): room
// for a busy machine.
describe("network configuration view", { timeout: 20_000 }, () => {
  it("applies a static address, leaves for the list, and follows the device back to its new address", async () => {
    const { user, page } = await openNetworkTab({ SetEthernet: () => undefined, StartScan: () => undefined });
    expect(screen.getByRole("button", { name: "No changes" })).toBeDisabled();
    await user.click(screen.getByLabelText("Static IP"));
    const ip = screen.getByLabelText("IP address");
    await user.clear(ip);
    await user.type(ip, "192.168.1.300");
    expect(screen.getByText("Enter a valid IPv4 address.")).toBeInTheDocument();
    expect(ip).toBeInvalid();
    expect(ip).toHaveAccessibleDescription("Enter a valid IPv4 address.");
    await user.clear(ip);
    await user.type(ip, " 192.168.1.150 ");
    await user.click(screen.getByRole("button", { name: "Apply network settings" }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByRole("heading").textContent).toBe(" Change eth0 network?");
    expect(within(dialog).getByText(/it may come back on a/).textContent).toContain("different address (192.168.1.150). The app");
    expect(within(dialog).queryByTestId("cut-off")).toBeNull();
    await user.click(within(dialog).getByRole("button", { name: "Apply & rediscover" }));

    await screen.findByText(
      "Network change submitted to eth0. The device is restarting its network and may reappear on a different address — rediscovering…",
    );
    expect(page.callsOf("SetEthernet")).toEqual([
      [
        "VF-1001",
        { code: "eth0", type: "eth", dhcp: false, ip: "192.168.1.150", mask: "255.255.255.0", gateway: "192.168.1.1", dns: ["1.1.1.1"], primary: true },
      ],
    ]);
    expect(page.callsOf("StartScan").length).toBeGreaterThanOrEqual(1);
    await waitFor(() => expect(page.router.state.location.pathname).toBe("/"), { timeout: 3000 });
    expect(screen.getByTestId("follow-notice").textContent).toContain("looking for it at 192.168.1.150…");

    const moved = aDevice({ addresses: ["192.168.1.150"], connected: false });
    page.state.devices = [moved];
    const scans = page.callsOf("StartScan").length;
    // The sighting and its scan's end arrive together: the end starts no further scan.
    await act(async () => {
      page.emit("scan:started");
      page.emit("scan:device-found", moved);
      page.emit("scan:done", 1);
      await new Promise((resolve) => setTimeout(resolve, 1200));
    });
    await waitFor(() => expect(page.router.state.location.pathname).toBe("/device/VF-1001"));
    expect(screen.getByTestId("follow-notice").textContent).toBe("VF-1001 found again at 192.168.1.150 after the network change of eth0.");
    expect(page.callsOf("StartScan").length).toBe(scans);
  });

  it("cannot apply a second time in the moment before the page leaves", async () => {
    const { user, page } = await openNetworkTab({ SetEthernet: () => undefined, StartScan: () => undefined });
    await user.click(screen.getByLabelText("Static IP"));
    await user.clear(screen.getByLabelText("IP address"));
    await user.type(screen.getByLabelText("IP address"), "192.168.1.150");
    await user.click(screen.getByRole("button", { name: "Apply network settings" }));
    await user.click(screen.getByRole("button", { name: "Apply & rediscover" }));
    await screen.findByTestId("info-banner");
    expect(within(screen.getByTestId("eth-eth0")).getByRole("button", { name: "Applying…" })).toBeDisabled();
    expect(page.callsOf("SetEthernet")).toHaveLength(1);
  });

  it("fills the form from this visit's read, not from a list kept from an earlier visit", async () => {
    let answer = [{ ...eth0, dhcp: false, ip: "192.168.1.150" }];
    const { user } = await openNetworkTab({ NetworkConfig: () => answer });
    expect(screen.getByText("Currently static · 192.168.1.150 / 255.255.255.0 · gw 192.168.1.1")).toBeInTheDocument();
    await user.click(screen.getByRole("tab", { name: "Overview" }));
    answer = [eth0];
    await user.click(screen.getByRole("tab", { name: "Network" }));
    await screen.findByText("Currently DHCP · 192.168.1.42 / 255.255.255.0 · gw 192.168.1.1");
    expect(screen.getByLabelText("DHCP (automatic)")).toBeChecked();
    expect(screen.getByRole("button", { name: "No changes" })).toBeDisabled();
  });

  it("says in plain words when a static address would cut this PC off, and shows the core's refusal", async () => {
    const { user } = await openNetworkTab({ SetEthernet: () => Promise.reject(new Error("Error: failed to submit network change: closed")) });
    await user.click(screen.getByLabelText("Static IP"));
    await user.clear(screen.getByLabelText("IP address"));
    await user.type(screen.getByLabelText("IP address"), "10.1.2.3");
    await user.click(screen.getByRole("button", { name: "Apply network settings" }));
    expect(screen.getByTestId("cut-off").textContent).toBe(
      "This PC reaches the device at 192.168.1.42 through eth0, on the network 192.168.1.0/24. 10.1.2.3 is outside that network: after the change this PC can no longer reach the device and the rescan will not find it. Only a computer on the device's new network can reach it then.",
    );
    await user.click(screen.getByRole("button", { name: "Apply & rediscover" }));
    expect((await screen.findByTestId("error-banner")).textContent).toBe("failed to submit network change: closed");
  });

  it("keeps the typed form, the scan results and the banner when a re-read fails, and says why beside them", async () => {
    let reads = 0;
    const { user } = await openNetworkTab({
      NetworkConfig: () => (++reads === 1 ? [eth0, wlan0] : Promise.reject(new Error("Error: device connection error: timed out"))),
      WifiScan: () => [network("Guest", "-50", false)],
      WifiConnect: () => ({ status: "COMPLETED", error: "" }),
    });
    await user.click(screen.getByLabelText("Static IP"));
    await user.clear(screen.getByLabelText("IP address"));
    await user.type(screen.getByLabelText("IP address"), "192.168.1.150");
    await user.click(screen.getByRole("button", { name: "Scan networks" }));
    await user.click(await screen.findByRole("button", { name: "Connect to Guest" }));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Connect" }));
    expect(await screen.findByText("Couldn't read network configuration: device connection error: timed out")).toBeInTheDocument();
    expect(screen.getByLabelText("IP address")).toHaveValue("192.168.1.150");
    expect(screen.getByRole("row")).toHaveTextContent("Guest");
    expect(screen.getByTestId("info-banner")).toHaveTextContent('Connected wlan0 to "Guest".');
  });

  it("scans, joins an open network with no password and confirms a slow join from the status", async () => {
    let statusReads = 0;
    const { user, page } = await openNetworkTab({
      WifiScan: () => [network("Office", "-70", true), network("Guest", "-50", false), network("", "-20", false), network("Office", "-40", true)],
      WifiConnect: () => ({ status: "ASSOCIATING", error: "" }),
      WifiStatus: () => {
        statusReads += 1;
        return statusReads >= 3 ? { state: "COMPLETED", ssid: "Guest", bssid: "" } : { state: "SCANNING", ssid: "", bssid: "" };
      },
    });
    await screen.findByText("not connected");
    await user.click(screen.getByRole("button", { name: "Scan networks" }));
    const rows = await screen.findAllByRole("row");
    expect(rows.map((r) => (r as HTMLTableRowElement).cells[0]?.textContent)).toEqual(["Office", "Guest"]);
    expect(within(rows[0]!).getByRole("img", { name: "4 of 4 bars" })).toHaveAttribute("title", "-40 dBm");

    await user.click(within(rows[0]!).getByRole("button", { name: "Connect to Office" }));
    await user.type(screen.getByLabelText("Password"), "typed earlier");
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    await user.click(within(rows[1]!).getByRole("button", { name: "Connect to Guest" }));
    expect(screen.getByText("This is an open network.")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Connect" }));
    await screen.findByText('Connected wlan0 to "Guest".', undefined, { timeout: 3000 });
    expect(page.callsOf("WifiConnect")[0]?.[1]).toMatchObject({
      device: { code: "wlan0", type: "wlan", dhcp: true, dns: [] },
      point: { ssid: "Guest", bssid: "bssid-Guest", password: "" },
    });
    expect(await screen.findByText("connected: Guest")).toBeInTheDocument();
  });

  it("runs one join at a time: Enter twice sends it once, and no other network can be chosen until it ends", async () => {
    let finish: () => void = () => {};
    const { user, page } = await openNetworkTab({
      WifiScan: () => [network("Office", "-60", true), network("Guest", "-70", false)],
      WifiConnect: () => new Promise((resolve) => (finish = () => resolve({ status: "COMPLETED", error: "" }))),
    });
    await user.click(screen.getByRole("button", { name: "Scan networks" }));
    const rows = await screen.findAllByRole("row");
    await user.click(within(rows[0]!).getByRole("button", { name: "Connect to Office" }));
    await user.type(screen.getByLabelText("Password"), "secret{Enter}{Enter}");
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    for (const row of rows) expect(within(row).getByRole("button", { name: /^Connect to / })).toBeDisabled();
    act(() => finish());
    await screen.findByText('Connected wlan0 to "Office".');
    expect(page.callsOf("WifiConnect")).toHaveLength(1);
    expect(within(rows[1]!).getByRole("button", { name: "Connect to Guest" })).toBeEnabled();
  });

  it("reports a join that never completes with the service's error after six status tries", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { user, page } = await openNetworkTab({
      WifiScan: () => [network("Office", "-60", true)],
      WifiConnect: () => ({ status: "FAILED", error: "authentication failed: wrong password" }),
    });
    await user.click(screen.getByRole("button", { name: "Scan networks" }));
    await user.click(await screen.findByRole("button", { name: "Connect to Office" }));
    const connect = screen.getByRole("button", { name: "Connect" });
    expect(connect).toBeDisabled();
    await user.type(screen.getByLabelText("Password"), "wrong{Enter}");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(6000);
    });
    expect((await screen.findByTestId("error-banner")).textContent).toBe(
      'Couldn\'t connect to "Office": authentication failed: wrong password',
    );
    expect(page.callsOf("WifiStatus").length).toBe(1 + 6);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("stops asking the device whether a join completed once the view is left", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { user, page } = await openNetworkTab({
      WifiScan: () => [network("Office", "-60", true)],
      WifiConnect: () => ({ status: "SCANNING", error: "" }),
    });
    await user.click(screen.getByRole("button", { name: "Scan networks" }));
    await user.click(await screen.findByRole("button", { name: "Connect to Office" }));
    await user.type(screen.getByLabelText("Password"), "secret{Enter}");
    await waitFor(() => expect(page.callsOf("WifiStatus")).toHaveLength(2));
    await user.keyboard("{Escape}");
    await user.click(screen.getByRole("tab", { name: "Overview" }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(6000);
    });
    expect(page.callsOf("WifiStatus")).toHaveLength(2);
  });
});
