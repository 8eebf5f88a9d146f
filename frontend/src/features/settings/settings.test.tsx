import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { AppSettings } from "@/bridge/types";
import { aDevice, renderPage, someSettings } from "@/test/page";

// The core's settings as a test changes them: each write is what the next read returns.
function settingsCore(start: AppSettings) {
  let settings = start;
  return {
    ReadSettings: () => settings,
    SetAdminPassword: () => {
      settings = { ...settings, adminPasswordPlace: "file", adminPasswordWhere: "/home/u/.config/fixdesk/admin-password, readable only by you" };
    },
    SaveAccountSettings: (adminUser: unknown, hostName: unknown) => {
      if (hostName === "bad name") throw new Error("the host name may hold only letters, digits, hyphens and dots, up to 253 characters");
      settings = { ...settings, adminUser: adminUser as string, hostName: hostName as string };
    },
    ChangeServicePassword: (current: unknown) => {
      if (current !== "velorin-service") throw new Error("the current service-mode password is wrong");
    },
  };
}

const unset = someSettings({ adminPasswordPlace: "none", adminPasswordWhere: "nowhere" });

describe("admin password on first run", () => {
  it("is asked for on a device page that cannot connect, and the connection is tried again once it is set", async () => {
    const user = userEvent.setup();
    const page = renderPage({
      devices: [aDevice({ connected: false })],
      handlers: { ...settingsCore(unset), Connect: () => Promise.reject(new Error(
        "no admin password set (fixdesk --set-admin-password stores one)")) },
    });
    const notice = await screen.findByRole("region", { name: "No admin password is set" });
    await waitFor(() => expect(page.callsOf("Connect")).toHaveLength(1));
    await user.click(within(notice).getByRole("button", { name: "Set admin password" }));
    const dialog = await screen.findByRole("dialog", { name: "Set the admin password" });
    expect(within(dialog).getByRole("button", { name: "Save" })).toBeDisabled();
    await user.type(within(dialog).getByLabelText("Admin password"), "adm1n pw{Enter}");
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(page.callsOf("SetAdminPassword")).toEqual([["adm1n pw"]]);
    await waitFor(() => expect(screen.queryByRole("region", { name: "No admin password is set" })).not.toBeInTheDocument());
    expect(page.callsOf("Connect")).toHaveLength(2);
  });

  it("is not mentioned where a password is set", async () => {
    renderPage({ path: "/", devices: [], handlers: { StartScan: () => null, AutoConnect: () => Promise.reject(new Error("none")) } });
    await screen.findByText("0 discovered");
    expect(screen.queryByRole("region", { name: "No admin password is set" })).not.toBeInTheDocument();
  });
});

describe("settings dialog", () => {
  async function openSettings(handlers: Record<string, (...args: unknown[]) => unknown>) {
    const user = userEvent.setup();
    const page = renderPage({ handlers });
    await user.click(await screen.findByRole("button", { name: "Settings" }));
    const dialog = await screen.findByRole("dialog", { name: "Settings" });
    await within(dialog).findByLabelText("Admin user");
    return { user, page, dialog };
  }

  it("saves the account and a new admin password, says where the password is kept and shows the core's refusal", async () => {
    const { user, page, dialog } = await openSettings(settingsCore(someSettings()));
    const get = (label: string) => within(dialog).getByLabelText(label);
    expect(get("Admin password")).toHaveAccessibleDescription("Stored in the desktop's secret store.");
    const save = within(dialog).getByRole("button", { name: "Save" });
    expect(save).toBeDisabled();

    await user.clear(get("Host name"));
    await user.type(get("Host name"), "bad name");
    await user.click(save);
    expect(await within(dialog).findByText(/^the host name may hold only letters/)).toBeInTheDocument();
    expect(page.callsOf("SetAdminPassword")).toEqual([]);

    await user.clear(get("Host name"));
    await user.type(get("Host name"), "unit-7");
    await user.type(get("Admin password"), "n3w pw{Enter}");
    expect(await within(dialog).findByText("Settings saved.")).toBeInTheDocument();
    expect(page.callsOf("SaveAccountSettings").at(-1)).toEqual(["velorinadmin", "unit-7"]);
    expect(page.callsOf("SetAdminPassword")).toEqual([["n3w pw"]]);
    expect(get("Admin password")).toHaveValue("");
    await waitFor(() =>
      expect(get("Admin password")).toHaveAccessibleDescription(
        "Stored in /home/u/.config/fixdesk/admin-password, readable only by you.",
      ),
    );
  });

  it("changes the service-mode password only with the current one and a new one typed twice alike", async () => {
    const { user, page, dialog } = await openSettings(settingsCore(someSettings()));
    const field = (label: string) => within(dialog).getByLabelText(label);
    const change = within(dialog).getByRole("button", { name: "Change service-mode password" });
    await user.type(field("Current service-mode password"), "guess");
    await user.type(field("New service-mode password"), "n3w service");
    await user.type(field("New password again"), "n3w servic");
    await user.click(change);
    expect(await within(dialog).findByText("The new passwords differ.")).toBeInTheDocument();
    expect(page.callsOf("ChangeServicePassword")).toEqual([]);

    await user.type(field("New password again"), "e");
    await user.click(change);
    expect(await within(dialog).findByText("the current service-mode password is wrong")).toBeInTheDocument();

    await user.clear(field("Current service-mode password"));
    await user.type(field("Current service-mode password"), "velorin-service");
    await user.click(change);
    expect(await within(dialog).findByText("Service-mode password changed.")).toBeInTheDocument();
    expect(page.callsOf("ChangeServicePassword").at(-1)).toEqual(["velorin-service", "n3w service"]);
    expect(field("New service-mode password")).toHaveValue("");
  });
});
