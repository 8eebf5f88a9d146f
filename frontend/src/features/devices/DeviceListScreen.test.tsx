import { act, cleanup, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { createQueryClient, keys } from "@/lib/queries";
import { aDevice, anOperation } from "@/test/records";
import { renderScreen } from "./test-screen";

const never = () => new Promise<never>(() => {});

describe("device list screen: a scan's announcements", () => {
  it("shows each announced device at once, though every read of the list is overtaken", async () => {
    let reads = 0;
    const { emit } = renderScreen({ ListDevices: () => (++reads === 1 ? [aDevice()] : never()) });
    await screen.findByText("Velorin Hub 2");
    act(() => emit("scan:device-found", aDevice({ serial: "VF-1002", model: "Velorin Edge" })));
    act(() => emit("scan:device-found", aDevice({ model: "Velorin Hub 3" })));
    expect(await screen.findByText("Velorin Edge")).toBeInTheDocument();
    expect(screen.getByText("Velorin Hub 3")).toBeInTheDocument();
    expect(screen.queryByText("Velorin Hub 2")).toBeNull();
  });

  it("keeps what the listed record knew beyond a sighting of the same device until the next read", async () => {
    let reads = 0;
    const listed = aDevice({ addresses: ["10.0.0.5", "10.0.0.6"], connected: true, condition: "online_idle" });
    const { emit } = renderScreen({ ListDevices: () => (++reads === 1 ? [listed] : never()) });
    await screen.findByText("10.0.0.5, 10.0.0.6");
    act(() => emit("scan:device-found", aDevice({ addresses: ["10.0.0.6"], connected: false, condition: "busy" })));
    expect(await screen.findByText("Busy")).toBeInTheDocument();
    expect(screen.getByText("10.0.0.5, 10.0.0.6")).toBeInTheDocument();
    expect(screen.getByText("Connected")).toBeInTheDocument();
  });

  it("starts one read for the announcements that arrive together", async () => {
    let reads = 0;
    const { emit, callsOf } = renderScreen({ ListDevices: () => (++reads === 1 ? [aDevice()] : never()) });
    await screen.findByText("Velorin Hub 2");
    const before = callsOf("ListDevices").length;
    act(() => {
      for (const serial of ["VF-2", "VF-3", "VF-2", "VF-4"]) emit("scan:device-found", aDevice({ serial }));
    });
    expect(await screen.findByText("4 discovered")).toBeInTheDocument();
    expect(callsOf("ListDevices")).toHaveLength(before + 1);
  });
});

describe("device list screen: places", () => {
  const order = () =>
    screen.getAllByRole("listitem").map((card) => within(card).getAllByRole("button")[0]?.getAttribute("aria-label"));

  it("keeps the cards where they were found when a read answers in another order", async () => {
    const answers: ((devices: unknown) => void)[] = [];
    const { emit } = renderScreen({ ListDevices: () => new Promise((done) => answers.push(done)) });
    await waitFor(() => expect(answers).toHaveLength(1));
    await act(async () => answers[0]?.([]));
    act(() => emit("scan:device-found", aDevice({ serial: "VF-3" })));
    act(() => emit("scan:device-found", aDevice({ serial: "VF-1" })));
    await screen.findByText("2 discovered");
    // The core lists its devices in its own order, with one more found meanwhile.
    await waitFor(() => expect(answers.length).toBeGreaterThan(1));
    const serials = ["VF-1", "VF-2", "VF-3"];
    await act(async () => answers.at(-1)?.(serials.map((serial) => aDevice({ serial }))));
    await screen.findByText("3 discovered");
    expect(order()).toEqual(["Velorin Hub 2, VF-3", "Velorin Hub 2, VF-1", "Velorin Hub 2, VF-2"]);
  });

  it("shows a burst of announcements in full after a few frames", async () => {
    let reads = 0;
    const { emit } = renderScreen({ ListDevices: () => (++reads === 1 ? [] : never()) });
    await screen.findByText("No devices found");
    act(() => {
      for (let i = 1; i <= 40; i++) emit("scan:device-found", aDevice({ serial: `VF-${i}` }));
    });
    await screen.findByText("40 discovered");
    await waitFor(() => expect(screen.getAllByRole("listitem")).toHaveLength(40));
    expect(order().at(-1)).toBe("Velorin Hub 2, VF-40");
  });

  it("marks the card of a device with an operation running, and not once it ended", async () => {
    const client = createQueryClient();
    renderScreen({ ListDevices: () => [aDevice(), aDevice({ serial: "VF-2" })] }, client);
    await screen.findAllByRole("listitem");
    act(() => client.setQueryData(keys.operation("VF-2"), anOperation({ key: "VF-2", phase: "rebooting" })));
    const [first, second] = screen.getAllByRole("listitem");
    expect(within(second as HTMLElement).getByText(/waiting for the device/)).toBeInTheDocument();
    expect(within(first as HTMLElement).queryByText(/waiting for the device/)).toBeNull();
    act(() => client.setQueryData(keys.operation("VF-2"), anOperation({ key: "VF-2", phase: "finished" })));
    expect(screen.queryByText(/waiting for the device/)).toBeNull();
  });
});

describe("device list screen: appearing", () => {
  it("calls AutoConnect and StartScan once each, the scan without waiting for the connect", async () => {
    const { callsOf } = renderScreen({ AutoConnect: never, ListDevices: () => [] });
    await screen.findByText("No devices found");
    expect(callsOf("AutoConnect")).toHaveLength(1);
    expect(callsOf("StartScan")).toHaveLength(1);
  });

  it("reads the list again after AutoConnect succeeds, and shows nothing when it fails", async () => {
    let answer = () => Promise.resolve(aDevice());
    const ok = renderScreen({ AutoConnect: () => answer(), ListDevices: () => [aDevice()] });
    await waitFor(() => expect(ok.callsOf("ListDevices")).toHaveLength(2));

    answer = () => Promise.reject(new Error("Error: lookup fixdesk.local: no such host"));
    const failed = renderScreen({ AutoConnect: () => answer(), ListDevices: () => [] });
    await waitFor(() => expect(failed.callsOf("AutoConnect")).toHaveLength(1));
    await screen.findByText("No devices found");
    expect(failed.callsOf("ListDevices")).toHaveLength(1);
    expect(screen.queryByText(/no such host/)).toBeNull();
  });

  it("starts a new scan on each return from a device page, with the control idle again after the last scan ended", async () => {
    const { router, callsOf, emit } = renderScreen({ ListDevices: () => [aDevice()] });
    await screen.findByText("Velorin Hub 2");
    act(() => emit("scan:started"));
    expect(screen.getByText("Scanning… 0 found")).toBeInTheDocument();

    await userEvent.click(screen.getByText("Velorin Hub 2"));
    await screen.findByText("device page VF-1001");
    act(() => emit("scan:done", 1));
    await act(() => router.navigate({ to: "/" }));
    await screen.findByText("Velorin Hub 2");
    expect(callsOf("StartScan")).toHaveLength(2);
    expect(screen.getByRole("button", { name: "Re-scan" })).toBeInTheDocument();
  });

  it("shows the scan that still runs on a return, also when the new scan's start comes before the old one's end", async () => {
    const { router, emit } = renderScreen({ ListDevices: () => [aDevice()] });
    await screen.findByText("Velorin Hub 2");
    act(() => emit("scan:started"));
    await userEvent.click(screen.getByText("Velorin Hub 2"));
    await screen.findByText("device page VF-1001");
    await act(() => router.navigate({ to: "/" }));
    await screen.findByText("Velorin Hub 2");
    expect(screen.getByText("Scanning… 0 found")).toBeInTheDocument();
    act(() => emit("scan:started"));
    act(() => emit("scan:done", 4));
    act(() => emit("scan:device-found", aDevice()));
    expect(screen.getByText("Scanning… 1 found")).toBeInTheDocument();
    act(() => emit("scan:done", 1));
    expect(screen.getByRole("button", { name: "Re-scan" })).toBeInTheDocument();
  });
});

describe("device list screen: list states", () => {
  it("shows the loading text and a count of 0 while the first read runs", async () => {
    renderScreen({ ListDevices: never });
    expect(await screen.findByText("Loading devices…")).toBeInTheDocument();
    expect(screen.getByText("0 discovered")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Devices" })).toBeInTheDocument();
  });

  it("shows the failure text when the read fails, until a later read succeeds", async () => {
    const client = createQueryClient();
    client.setQueryDefaults(keys.devices, { retry: false });
    let fail = true;
    const { emit } = renderScreen(
      { ListDevices: () => (fail ? Promise.reject(new Error("boom")) : [aDevice()]) },
      client,
    );
    expect(await screen.findByText("Failed to load devices.")).toHaveClass("text-destructive");
    fail = false;
    act(() => emit("device:updated", aDevice()));
    await screen.findByText("Velorin Hub 2");
    expect(screen.queryByText("Failed to load devices.")).toBeNull();
  });

  it("shows the empty box and offers a network scan when the list is empty", async () => {
    renderScreen({ ListDevices: () => [] });
    expect(await screen.findByText("No devices found")).toBeInTheDocument();
    expect(screen.getByText("Run a network scan, or add a device by address.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Scan network" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Re-scan" })).toBeNull();
  });

  it("offers a re-scan and counts the devices once the list holds one", async () => {
    const { callsOf } = renderScreen({ ListDevices: () => [aDevice()] });
    await screen.findByText("1 discovered");
    await userEvent.click(screen.getByRole("button", { name: "Re-scan" }));
    expect(callsOf("StartScan")).toHaveLength(2);
  });

  it("re-reads the list on each scan and device event", async () => {
    const { emit, callsOf } = renderScreen({ ListDevices: () => [] });
    await screen.findByText("No devices found");
    const reads = callsOf("ListDevices").length;
    for (const [name, payload] of [
      ["scan:started"],
      ["scan:device-found", aDevice()],
      ["scan:done", 1],
      ["device:updated", aDevice()],
    ] as const) {
      const before = callsOf("ListDevices").length;
      act(() => emit(name, payload));
      await waitFor(() => expect(callsOf("ListDevices").length).toBe(before + 1));
    }
    expect(callsOf("ListDevices").length).toBe(reads + 4);
  });
});

describe("device list screen: events during a read", () => {
  it("shows the list read after the latest event, not an overtaken read's", async () => {
    const answers: ((devices: unknown) => void)[] = [];
    const { emit } = renderScreen({ ListDevices: () => new Promise((done) => answers.push(done)) });
    await waitFor(() => expect(answers).toHaveLength(1));
    act(() => answers[0]?.([]));
    await screen.findByText("No devices found");

    act(() => emit("scan:device-found", aDevice({ serial: "VF-1" })));
    await waitFor(() => expect(answers).toHaveLength(2));
    act(() => emit("scan:device-found", aDevice({ serial: "VF-2" })));
    await waitFor(() => expect(answers).toHaveLength(3));
    // Both announced devices are shown; the overtaken read's one-device list never is.
    await act(async () => answers[1]?.([aDevice({ serial: "VF-1" })]));
    expect(screen.getByText("2 discovered")).toBeInTheDocument();
    await act(async () => answers[2]?.([aDevice({ serial: "VF-1" }), aDevice({ serial: "VF-2" })]));
    expect(await screen.findByText("2 discovered")).toBeInTheDocument();
  });
});

describe("device list screen: cards", () => {
  it("shows each field, and the empty ones as dashes", async () => {
    renderScreen({
      ListDevices: () => [
        aDevice({ addresses: ["192.168.1.42", "10.0.0.7"], macs: null as unknown as string[] }),
        aDevice({ serial: "", model: "", condition: "", softwareVersion: "", softwareVersionDisplay: "", connected: false }),
        aDevice({ serial: "VF-3", condition: "rebooting" }),
      ],
    });
    const cards = await screen.findAllByRole("listitem");
    expect(cards).toHaveLength(3);
    // Each card opens through a button named after its device, its first.
    expect(cards.map((c) => within(c).getAllByRole("button")[0]?.getAttribute("aria-label"))).toEqual([
      "Velorin Hub 2, VF-1001",
      "Unknown model, 192.168.1.42",
      "Velorin Hub 2, VF-3",
    ]);
    const [first, second, third] = cards as [HTMLElement, HTMLElement, HTMLElement];
    const [full, bare, odd] = [within(first), within(second), within(third)];
    expect(full.getByText("Velorin Hub 2")).toBeInTheDocument();
    expect(full.getByText("Online")).toBeInTheDocument();
    expect(full.getByText("192.168.1.42, 10.0.0.7")).toBeInTheDocument();
    // The full version can be read without hovering.
    expect(rowValue(first, "Software")).toHaveTextContent(/^2\.8\.12\.8\.1\+build\.77$/);
    expect(rowValue(first, "MAC")).toHaveTextContent(/^—$/);
    // What can be copied has a button, what is empty has none.
    expect(full.getAllByRole("button", { name: /^Copy / }).map((b) => b.getAttribute("aria-label"))).toEqual([
      "Copy serial VF-1001",
      "Copy address 192.168.1.42, 10.0.0.7",
    ]);
    expect(bare.getByText("Unknown model")).toBeInTheDocument();
    expect(bare.getByText("Unknown")).toBeInTheDocument();
    expect(rowValue(second, "Serial")).toHaveTextContent(/^—$/);
    expect(rowValue(second, "Software")).toHaveTextContent(/^—$/);
    expect(bare.queryByRole("button", { name: /^Copy serial/ })).toBeNull();
    expect(full.getByText("Connected")).toBeInTheDocument();
    expect(bare.queryByText("Connected")).toBeNull();
    expect(odd.getByText("Unknown")).toBeInTheDocument();
    expect(screen.getByText("3 discovered")).toBeInTheDocument();
  });

  it("copies a value with one click, says so once, and does not open the device", async () => {
    const user = userEvent.setup();
    renderScreen({ ListDevices: () => [aDevice({ macs: ["02:fd:00:00:00:01"] })] });
    const card = await screen.findByRole("listitem");
    await user.click(within(card).getByRole("button", { name: "Copy MAC 02:fd:00:00:00:01" }));
    expect(await navigator.clipboard.readText()).toBe("02:fd:00:00:00:01");
    expect(screen.getAllByRole("status").filter((s) => s.textContent === "Copied MAC 02:fd:00:00:00:01")).toHaveLength(1);
    expect(card).not.toHaveAttribute("data-selected");
  });

  it("opens a serial-less device under its first address, marking the card selected", async () => {
    let arrive = () => {};
    const loads = new Promise<void>((done) => (arrive = done));
    renderScreen(
      { ListDevices: () => [aDevice({ serial: "", addresses: ["192.168.1.42", "10.0.0.7"] })] },
      undefined,
      loads,
    );
    const card = await screen.findByRole("listitem");
    expect(card).not.toHaveAttribute("data-selected");
    await userEvent.click(within(card).getByText("MAC"));
    await waitFor(() => expect(card).toHaveAttribute("data-selected"));
    expect(card).toHaveClass("ring-1");
    arrive();
    expect(await screen.findByText("device page 192.168.1.42")).toBeInTheDocument();
  });
});

describe("device list screen: search and order", () => {
  const three = () => [
    aDevice({ serial: "VF-10", model: "Velorin Edge", addresses: ["10.0.0.3"] }),
    aDevice({ serial: "VF-9", model: "Velorin Hub 3", addresses: ["10.0.0.2"] }),
    aDevice({ serial: "VF-2", model: "Velorin Hub 3", addresses: ["10.0.0.1"] }),
  ];
  const serialsShown = () =>
    screen.getAllByRole("listitem").map((c) => within(c).getAllByRole("button")[0]?.getAttribute("aria-label"));

  it("filters as one types, and says when nothing matches", async () => {
    const user = userEvent.setup();
    renderScreen({ ListDevices: three });
    await screen.findByText("3 discovered");
    const search = screen.getByRole("searchbox", { name: "Search devices" });
    await user.type(search, "hub");
    expect(serialsShown()).toEqual(["Velorin Hub 3, VF-9", "Velorin Hub 3, VF-2"]);
    expect(screen.getByText("3 discovered, 2 shown")).toBeInTheDocument();
    await user.clear(search);
    await user.type(search, "10.0.0.3");
    expect(serialsShown()).toEqual(["Velorin Edge, VF-10"]);
    await user.type(search, "9");
    expect(screen.queryAllByRole("listitem")).toHaveLength(0);
    expect(screen.getByText("No devices match “10.0.0.39”.")).toBeInTheDocument();
  });

  it("shows the order remembered from an earlier start", async () => {
    localStorage.setItem("fixdesk.deviceListOrder", "address");
    try {
      renderScreen({ ListDevices: three });
      await screen.findByText("3 discovered");
      expect(serialsShown()).toEqual(["Velorin Hub 3, VF-2", "Velorin Hub 3, VF-9", "Velorin Edge, VF-10"]);
      expect(screen.getByRole("combobox", { name: "Sort devices" })).toHaveTextContent("Address");
    } finally {
      localStorage.removeItem("fixdesk.deviceListOrder");
    }
  });
});

describe("device list screen: views", () => {
  it("switches to the compact table and back, remembering the choice", async () => {
    const user = userEvent.setup();
    try {
      renderScreen({ ListDevices: () => [aDevice(), aDevice({ serial: "VF-2", connected: false })] });
      await screen.findByText("2 discovered");
      expect(screen.getByRole("button", { name: "Cards" })).toHaveAttribute("aria-pressed", "true");
      await user.click(screen.getByRole("button", { name: "Table" }));
      const rows = within(screen.getByRole("table", { name: "Devices" })).getAllByRole("row");
      expect(rows.map((r) => r.textContent)).toEqual([
        "SerialModelAddressMACSoftwareCondition",
        expect.stringMatching(/^VF-1001Velorin Hub 2192\.168\.1\.42, 10\.0\.0\.5aa:bb/),
        expect.stringMatching(/^VF-2Velorin Hub 2/),
      ]);
      expect(within(rows[1]!).getByRole("img", { name: "connected" })).toBeInTheDocument();
      expect(within(rows[2]!).queryByRole("img", { name: "connected" })).toBeNull();
      expect(screen.queryByRole("listitem")).toBeNull();
      cleanup();

      renderScreen({ ListDevices: () => [aDevice()] });
      await screen.findByText("1 discovered");
      expect(screen.getByRole("button", { name: "Table" })).toHaveAttribute("aria-pressed", "true");
      await user.click(screen.getByRole("button", { name: "Velorin Hub 2, VF-1001" }));
      expect(await screen.findByText("device page VF-1001")).toBeInTheDocument();
    } finally {
      localStorage.removeItem("fixdesk.deviceListView");
    }
  });
});

describe("device list screen: keyboard", () => {
  it("reaches each card through its named button and opens the device with Enter", async () => {
    const user = userEvent.setup();
    renderScreen({ ListDevices: () => [aDevice({ serial: "VF-1" }), aDevice({ serial: "VF-2" })] });
    const open = await screen.findByRole("button", { name: "Velorin Hub 2, VF-2" });
    open.focus();
    await user.keyboard("{Enter}");
    expect(await screen.findByText("device page VF-2")).toBeInTheDocument();
  });
});

function rowValue(card: HTMLElement, label: string): HTMLElement {
  const term = within(card).getByText(label);
  return term.nextElementSibling as HTMLElement;
}
