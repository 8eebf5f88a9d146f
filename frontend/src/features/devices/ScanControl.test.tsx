import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { liveRegionOf } from "@/test/live";
import { aDevice } from "@/test/records";
import { renderScreen } from "./test-screen";

async function shown() {
  const fake = renderScreen({ ListDevices: () => [] });
  await screen.findByText("No devices found");
  return fake;
}

describe("scan control", () => {
  it("turns into Cancel with a found count on scan:started, counting a device announced twice once", async () => {
    const { emit, callsOf } = await shown();
    act(() => emit("scan:started"));
    expect(liveRegionOf(screen.getByText("Scanning… 0 found"))).toHaveAttribute("role", "status");
    expect(screen.queryByRole("button", { name: "Scan network" })).toBeNull();

    act(() => emit("scan:device-found", aDevice()));
    act(() => emit("scan:device-found", aDevice()));
    expect(screen.getByText("Scanning… 1 found")).toBeInTheDocument();
    act(() => emit("scan:device-found", aDevice({ serial: "", addresses: ["10.0.0.7"] })));
    expect(screen.getByText("Scanning… 2 found")).toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(callsOf("CancelScan")).toHaveLength(1);
  });

  it.each([[3], ["3"], [undefined]])("returns to its button on a scan:done carrying %j", async (payload) => {
    const { emit } = await shown();
    act(() => emit("scan:started"));
    act(() => emit("scan:device-found", aDevice({ serial: "VF-1" })));
    act(() => emit("scan:device-found", aDevice({ serial: "VF-2" })));
    act(() => emit("scan:done", payload));
    expect(screen.queryByText(/Scanning…/)).toBeNull();
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    expect(screen.getByRole("button", { name: "Scan network" })).toBeInTheDocument();
  });

  // The core announces a new scan before the end of the one it replaced; the events carry no scan's name.
  it.each([
    ["a second start, then one end", ["scan:started", "scan:started", "scan:done"], "Scanning… 0 found"],
    ["a second start, then both ends", ["scan:started", "scan:started", "scan:done", "scan:done"], undefined],
  ])("keeps scanning until the last scan started has ended: %s", async (_, names, progress) => {
    const { emit } = await shown();
    for (const name of names) act(() => emit(name));
    if (progress) expect(screen.getByText(progress)).toBeInTheDocument();
    else expect(screen.getByRole("button", { name: "Scan network" })).toBeInTheDocument();
  });

  it("starts each scan's count from zero", async () => {
    const { emit } = await shown();
    act(() => emit("scan:started"));
    act(() => emit("scan:device-found", aDevice()));
    act(() => emit("scan:done", 1));
    act(() => emit("scan:started"));
    expect(screen.getByText("Scanning… 0 found")).toBeInTheDocument();
  });

  it("cannot start a second scan while the call that starts one is under way", async () => {
    let answer: () => void = () => {};
    let held = false;
    const { callsOf } = renderScreen({
      ListDevices: () => [aDevice()],
      StartScan: () => (held ? new Promise<void>((resolve) => (answer = resolve)) : undefined),
    });
    const rescan = await screen.findByRole("button", { name: "Re-scan" });
    held = true;
    await userEvent.click(rescan);
    expect(rescan).toBeDisabled();
    await userEvent.click(rescan);
    expect(callsOf("StartScan")).toHaveLength(2);
    act(() => answer());
    await waitFor(() => expect(rescan).toBeEnabled());
  });

  it("keeps the keyboard on the control when Re-scan turns into Cancel and back", async () => {
    const { emit } = renderScreen({ ListDevices: () => [aDevice()] });
    const user = userEvent.setup();
    (await screen.findByRole("button", { name: "Re-scan" })).focus();
    await user.keyboard("{Enter}");
    act(() => emit("scan:started"));
    expect(screen.getByRole("button", { name: "Cancel" })).toHaveFocus();
    act(() => emit("scan:done", 1));
    expect(screen.getByRole("button", { name: "Re-scan" })).toHaveFocus();
  });
});
