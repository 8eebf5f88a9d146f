import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { liveRegionOf } from "@/test/live";
import { aDevice, renderPage, unlockServiceMode } from "@/test/page";

const radios = () => screen.getAllByRole("radio").map((r) => r.closest("div")?.textContent);

async function openRecover() {
  const user = userEvent.setup();
  const page = renderPage({ handlers: { StartRecover: () => null, StartReboot: () => null } });
  await user.click(await screen.findByRole("button", { name: "Recover" }));
  return { user, page, dialog: screen.getByRole("dialog", { name: "Recover device" }) };
}

async function openRecoverUnlocked() {
  const user = userEvent.setup();
  renderPage();
  await screen.findByRole("button", { name: "Recover" });
  await unlockServiceMode(user);
  await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
  await user.click(screen.getByRole("button", { name: "Recover" }));
  return { user };
}

describe("recover dialog", () => {
  it("offers Main and RC while locked, Main selected and no warning", async () => {
    const { dialog } = await openRecover();
    expect(within(dialog).getByText("Choose the software version to recover to.")).toBeInTheDocument();
    expect(radios()).toEqual(["Main", "RC"]);
    expect(within(dialog).getByRole("radio", { name: "Main" })).toBeChecked();
    expect(within(dialog).queryByText("Non-Main versions may affect device stability.")).not.toBeInTheDocument();
    expect(within(dialog).getByRole("switch", { name: "Factory Reset" })).not.toBeChecked();
  });

  it("offers Test and Dev after them in service mode", async () => {
    await openRecoverUnlocked();
    expect(radios()).toEqual(["Main", "RC", "Test", "Dev"]);
  });

  it("falls back to Main when service mode is locked after Dev was chosen", async () => {
    const { user } = await openRecoverUnlocked();
    await user.click(screen.getByRole("radio", { name: "Dev" }));
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    await user.keyboard("{Control>}{Shift>}H{/Shift}{/Control}");
    await user.click(screen.getByRole("button", { name: "Recover" }));
    expect(screen.getByRole("radio", { name: "Main" })).toBeChecked();
    await user.click(screen.getByRole("button", { name: "Continue" }));
    expect(screen.getByText("This will affect the following device — version master:")).toBeInTheDocument();
  });

  it("closes the confirmation of a Dev recovery when service mode is locked", async () => {
    const { user } = await openRecoverUnlocked();
    await user.click(screen.getByRole("radio", { name: "Dev" }));
    await user.click(screen.getByRole("button", { name: "Continue" }));
    expect(screen.getByText("This will affect the following device — version dev:")).toBeInTheDocument();
    await user.keyboard("{Control>}{Shift>}H{/Shift}{/Control}");
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Recover device" })).not.toBeInTheDocument());
    await waitFor(() => expect(screen.getByRole("button", { name: "Recover" })).toHaveFocus());
  });

  it("names the device and the choice in the confirmation, and starts the recovery with them", async () => {
    const { user, page, dialog } = await openRecover();
    await user.click(within(dialog).getByRole("radio", { name: "RC" }));
    expect(within(dialog).getByText("Non-Main versions may affect device stability.")).toBeInTheDocument();
    await user.click(within(dialog).getByRole("switch", { name: "Factory Reset" }));
    expect(within(dialog).getByText("Deletes all user data on this device.")).toBeInTheDocument();
    await user.click(within(dialog).getByRole("button", { name: "Continue" }));

    const confirm = screen.getByRole("dialog", { name: "Recover device" });
    expect(within(confirm).getByText("This will affect the following device — version rc + factory reset:")).toBeInTheDocument();
    expect(within(confirm).getByText("Velorin Hub 2")).toBeInTheDocument();
    expect(within(confirm).getByText("VF-1001 · 192.168.1.42")).toBeInTheDocument();
    // A note of the dialog, read with it: not an announcement of its own.
    expect(within(confirm).queryByRole("alert")).not.toBeInTheDocument();
    const warning = within(confirm).getByText("Deletes all user data on this device.").closest('[data-slot="alert"]');
    expect(warning).toHaveTextContent(
      "Deletes all user data on this device.It also resets network configuration. A device with a static IP will come back on DHCP and may have a different address afterwards.",
    );
    await user.click(within(confirm).getByRole("button", { name: "Start recovery" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    await waitFor(() => expect(page.callsOf("StartRecover")).toEqual([["VF-1001", "rc", true]]));
  });

  it("reopens with the last choice; without a factory reset the confirmation has no warning", async () => {
    const { user, dialog } = await openRecover();
    await user.click(within(dialog).getByRole("radio", { name: "RC" }));
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await user.click(screen.getByRole("button", { name: "Recover" }));
    const again = screen.getByRole("dialog", { name: "Recover device" });
    expect(within(again).getByRole("radio", { name: "RC" })).toBeChecked();
    await user.click(within(again).getByRole("button", { name: "Continue" }));
    const confirm = screen.getByRole("dialog", { name: "Recover device" });
    expect(within(confirm).getByText("This will affect the following device — version rc:")).toBeInTheDocument();
    expect(within(confirm).queryByText(/Deletes all user data/)).not.toBeInTheDocument();
  });

  it("confirms a reboot naming a device without a serial or model", async () => {
    const user = userEvent.setup();
    const page = renderPage({
      devices: [aDevice({ serial: "", model: "" })],
      path: "/device/192.168.1.42",
      handlers: { StartReboot: () => null },
    });
    await user.click(await screen.findByRole("button", { name: "Reboot" }));
    const confirm = screen.getByRole("dialog", { name: "Reboot device" });
    expect(within(confirm).getByText("This will affect the following device:")).toBeInTheDocument();
    expect(within(confirm).getByText("Unknown model")).toBeInTheDocument();
    expect(within(confirm).getByText("— · 192.168.1.42")).toBeInTheDocument();
    await user.click(within(confirm).getByRole("button", { name: "Reboot" }));
    await waitFor(() => expect(page.callsOf("StartReboot")).toEqual([["192.168.1.42"]]));
  });

  it("shows why a start failed, the recovery's reason even after a successful reboot", async () => {
    const user = userEvent.setup();
    renderPage({
      handlers: {
        StartRecover: () => Promise.reject(new Error("Error: an operation is already running for VF-1001")),
        StartReboot: () => null,
      },
    });
    await user.click(await screen.findByRole("button", { name: "Recover" }));
    await user.click(screen.getByRole("button", { name: "Continue" }));
    await user.click(screen.getByRole("button", { name: "Start recovery" }));
    const line = "Could not start: Error: an operation is already running for VF-1001";
    expect(liveRegionOf(await screen.findByText(line))).toHaveAttribute("role", "alert");
    await user.click(screen.getByRole("button", { name: "Reboot" }));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Reboot" }));
    expect(await screen.findByText(line)).toBeInTheDocument();
  });
});

describe("a start under way", () => {
  it.each([
    ["recovery", "StartRecover", ["Continue", "Start recovery"]],
    ["reboot", "StartReboot", ["Reboot"]],
  ])("of a %s keeps Recover and Reboot disabled until its call answers", async (_, call, confirmations) => {
    const user = userEvent.setup();
    let answer: () => void = () => {};
    const page = renderPage({ handlers: { [call]: () => new Promise<void>((resolve) => (answer = resolve)) } });
    await user.click(await screen.findByRole("button", { name: call === "StartRecover" ? "Recover" : "Reboot" }));
    for (const name of confirmations) await user.click(within(screen.getByRole("dialog")).getByRole("button", { name }));
    await waitFor(() => expect(page.callsOf(call)).toHaveLength(1));
    for (const name of ["Recover", "Reboot"]) expect(screen.getByRole("button", { name })).toBeDisabled();
    answer();
    await waitFor(() => expect(screen.getByRole("button", { name: "Reboot" })).toBeEnabled());
    expect(screen.getByRole("button", { name: "Recover" })).toBeEnabled();
  });
});

describe("the focus", () => {
  it.each([
    ["the recover dialog", "Recover", []],
    ["the reboot confirmation", "Reboot", []],
    ["the confirmation the recover dialog opened", "Recover", ["Continue"]],
  ])("comes back from %s to the button that opened it", async (_, opener, steps) => {
    const user = userEvent.setup();
    renderPage();
    (await screen.findByRole("button", { name: opener })).focus();
    await user.keyboard("{Enter}");
    for (const name of steps) await user.click(within(screen.getByRole("dialog")).getByRole("button", { name }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.getByRole("button", { name: opener })).toHaveFocus());
  });

  it("goes to the device's heading once a start has switched the buttons off", async () => {
    const user = userEvent.setup();
    renderPage({ handlers: { StartReboot: () => new Promise(() => {}) } });
    (await screen.findByRole("button", { name: "Reboot" })).focus();
    await user.keyboard("{Enter}");
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Reboot" }));
    await waitFor(() => expect(screen.getByRole("heading", { name: "Velorin Hub 2" })).toHaveFocus());
  });
});
