import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { aDevice, renderPage, unlockServiceMode } from "@/test/page";

const tabNames = () => screen.getAllByRole("tab").map((t) => t.textContent);
const selectedTab = () => screen.getByRole("tab", { selected: true }).textContent;

describe("device page", () => {
  it("shows the device's model, condition, serial and addresses, and its versions", async () => {
    renderPage();
    expect(await screen.findByRole("heading", { name: "Velorin Hub 2" })).toBeInTheDocument();
    expect(screen.getByText("Online")).toBeInTheDocument();
    expect(screen.getByText("Serial VF-1001 · 192.168.1.42, 10.0.0.5")).toBeInTheDocument();
    expect(screen.getByText("2.8.1")).toHaveAttribute("title", "2.8.1+build.77");
    expect(screen.getByText("1.4.0")).toBeInTheDocument();
  });

  it("offers Retry of an unreadable agent version and shows reading… while it runs", async () => {
    let answer: (() => void) | undefined;
    const page = renderPage({
      devices: [aDevice({ version: "", versionError: "recovery agent did not answer" })],
      handlers: { RefreshVersion: () => new Promise<void>((resolve) => (answer = resolve)) },
    });
    expect(await screen.findByText("unavailable")).toBeInTheDocument();
    expect(screen.getByText("recovery agent did not answer")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(screen.getByText("reading…")).toBeInTheDocument();
    // The keyboard stays where it was: on the text that replaced Retry, then on Retry again.
    expect(screen.getByText("reading…")).toHaveFocus();
    expect(screen.queryByText("recovery agent did not answer")).not.toBeInTheDocument();
    expect(page.callsOf("RefreshVersion")).toEqual([["VF-1001"]]);
    answer?.();
    expect(await screen.findByText("unavailable")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Retry" })).toHaveFocus();
  });

  it("disables every tab but Overview while the device is not connected, and returns there when it drops", async () => {
    const user = userEvent.setup();
    const page = renderPage({ handlers: { Connect: () => Promise.reject(new Error("dial: refused")) } });
    await user.click(await screen.findByRole("tab", { name: "Network" }));
    expect(selectedTab()).toBe("Network");
    page.state.devices = [aDevice({ connected: false })];
    await page.emitIn("device:updated", page.state.devices[0]);
    await waitFor(() => expect(selectedTab()).toBe("Overview"));
    expect(tabNames()).toEqual(["Overview", "Network", "Remote Support"]);
    expect(screen.getByRole("tab", { name: "Network" })).toBeDisabled();
    expect(screen.getByRole("tab", { name: "Remote Support" })).toBeDisabled();
    expect(screen.getByText("connect to read")).toBeInTheDocument();
    for (const name of ["Download logs", "Recover", "Reboot"]) expect(screen.getByRole("button", { name })).toBeDisabled();
  });

  it("shows Logs and Terminal in service mode; locking while Terminal is open returns to Overview", async () => {
    const user = userEvent.setup();
    renderPage();
    await screen.findByRole("tab", { name: "Overview" });
    await unlockServiceMode(user);
    await waitFor(() => expect(tabNames()).toEqual(["Overview", "Network", "Remote Support", "Logs", "Terminal"]));
    await user.click(screen.getByRole("tab", { name: "Terminal" }));
    expect(selectedTab()).toBe("Terminal");
    await user.keyboard("{Control>}{Shift>}H{/Shift}{/Control}");
    await waitFor(() => expect(tabNames()).toEqual(["Overview", "Network", "Remote Support"]));
    expect(selectedTab()).toBe("Overview");
  });

  it("opens no tab by arrowing across the tabs, only by Enter on one", async () => {
    const user = userEvent.setup();
    const page = renderPage({ handlers: { StartLogs: () => "logs-1", StopLogs: () => null, OpenTerminal: () => "term-1", CloseTerminal: () => null, ResizeTerminal: () => null } });
    await screen.findByRole("tab", { name: "Overview" });
    await unlockServiceMode(user);
    await waitFor(() => expect(tabNames()).toHaveLength(5));
    screen.getByRole("tab", { name: "Overview" }).focus();
    await user.keyboard("{ArrowRight}{ArrowRight}{ArrowRight}{ArrowRight}");
    expect(document.activeElement).toBe(screen.getByRole("tab", { name: "Terminal" }));
    expect(selectedTab()).toBe("Overview");
    expect([page.callsOf("StartLogs"), page.callsOf("OpenTerminal")]).toEqual([[], []]);
    await user.keyboard("{ArrowLeft}{Enter}");
    expect(selectedTab()).toBe("Logs");
    await waitFor(() => expect(page.callsOf("StartLogs")).toHaveLength(1));
    expect(page.callsOf("OpenTerminal")).toEqual([]);
  });
});
