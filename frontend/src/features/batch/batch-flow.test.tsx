import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { aDevice, anOperation, renderPage, unlockServiceMode } from "@/test/page";

const devices = ["VF-1001", "VF-1002", "VF-1003"].map((serial, i) => aDevice({ serial, addresses: [`10.0.0.${i + 1}`] }));
const finished = (key: string, fields = {}) =>
  anOperation({ key, kind: "recover", phase: "finished", outcome: "succeeded", factoryReset: true, ...fields });


async function selectAllInTable(user: ReturnType<typeof userEvent.setup>) {
  await user.click(await screen.findByRole("button", { name: "Table" }));
  await user.click(await screen.findByRole("checkbox", { name: "Select VF-1001" }));
  await user.keyboard("{Shift>}");
  await user.click(screen.getByRole("checkbox", { name: "Select VF-1003" }));
  await user.keyboard("{/Shift}");
}

describe("a batch from the device table", () => {
  it("recovers the selected devices after the count is typed, shows each one's end, and retries the failed one", async () => {
    const user = userEvent.setup();
    let busy = true;
    const page = renderPage({
      path: "/",
      devices,
      handlers: {
        StartScan: () => null,
        AutoConnect: () => Promise.reject(new Error("none")),
        StartRecover: (key) => {
          if (key === "VF-1002" && busy) throw new Error("device is busy");
        },
      },
    });
    await selectAllInTable(user);
    const bar = screen.getByRole("toolbar", { name: "Selected devices" });
    expect(within(bar).getByText("3 selected")).toBeInTheDocument();
    await user.click(within(bar).getByRole("button", { name: "Recover…" }));
    const dialog = await screen.findByRole("dialog", { name: "Recover 3 devices?" });
    expect(within(within(dialog).getByRole("list", { name: "Devices" })).getAllByRole("listitem").map((li) => li.textContent)).toEqual(
      ["VF-1001", "VF-1002", "VF-1003"],
    );
    await user.click(within(dialog).getByRole("switch", { name: "Factory Reset" }));
    const go = within(dialog).getByRole("button", { name: "Recover 3 devices" });
    expect(go).toBeDisabled();
    await user.type(within(dialog).getByLabelText("Deletes all user data on 3 devices. Type 3 to confirm."), "3");
    await user.click(go);

    await waitFor(() => expect(page.callsOf("StartRecover")).toHaveLength(3));
    expect(page.callsOf("StartRecover")[0]).toEqual(["VF-1001", "master", true]);
    const panel = screen.getByRole("region", { name: "Batch: Recovery — master + factory reset" });
    const row = (key: string) => within(panel).getByText(key).closest("tr") as HTMLElement;
    await waitFor(() => expect(row("VF-1002")).toHaveTextContent("FailedCould not start: device is busy"));
    await page.emitIn("op:done", finished("VF-1001", { addressMoved: true, address: "10.0.0.77" }));
    await page.emitIn("op:done", finished("VF-1003"));
    expect(row("VF-1001")).toHaveTextContent("Succeeded");
    expect(row("VF-1001")).toHaveTextContent("10.0.0.77");
    expect(within(panel).getByRole("status")).toHaveTextContent("3 of 3 done, 1 failed");

    busy = false;
    await user.click(within(panel).getByRole("button", { name: "Retry failed" }));
    await waitFor(() => expect(page.callsOf("StartRecover")).toHaveLength(4));
    expect(page.callsOf("StartRecover")[3]).toEqual(["VF-1002", "master", true]);
    await page.emitIn("op:done", finished("VF-1002"));
    expect(within(panel).getByRole("status")).toHaveTextContent("3 of 3 done");
  });

  it("works on no more devices at once than the setting allows", async () => {
    localStorage.setItem("fixdesk.batchLimit", "1");
    const user = userEvent.setup();
    const page = renderPage({
      path: "/",
      devices,
      handlers: { StartScan: () => null, AutoConnect: () => Promise.reject(new Error("none")), StartReboot: () => null },
    });
    await selectAllInTable(user);
    await user.click(screen.getByRole("button", { name: "Reboot" }));
    await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Reboot 3 devices" }));
    await waitFor(() => expect(page.callsOf("StartReboot")).toEqual([["VF-1001"]]));
    await page.emitIn("op:done", anOperation({ key: "VF-1001", kind: "reboot", phase: "finished", outcome: "succeeded" }));
    await waitFor(() => expect(page.callsOf("StartReboot")).toEqual([["VF-1001"], ["VF-1002"]]));
  });

  it("starts each opening of the dialog afresh: no typed count kept for another selection, no service branch after locking", async () => {
    const user = userEvent.setup();
    const page = renderPage({
      path: "/",
      devices,
      handlers: { StartScan: () => null, AutoConnect: () => Promise.reject(new Error("none")), StartRecover: () => null },
    });
    await selectAllInTable(user);
    await unlockServiceMode(user);
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    const bar = screen.getByRole("toolbar", { name: "Selected devices" });
    await user.click(within(bar).getByRole("button", { name: "Recover…" }));
    let dialog = await screen.findByRole("dialog", { name: "Recover 3 devices?" });
    await user.click(within(dialog).getByRole("radio", { name: "Dev" }));
    await user.click(within(dialog).getByRole("switch", { name: "Factory Reset" }));
    await user.type(within(dialog).getByLabelText("Deletes all user data on 3 devices. Type 3 to confirm."), "3");
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));

    await user.keyboard("{Control>}{Shift>}H{/Shift}{/Control}");
    await user.click(within(bar).getByRole("button", { name: "Recover…" }));
    dialog = await screen.findByRole("dialog", { name: "Recover 3 devices?" });
    expect(within(dialog).getByRole("radio", { name: "Main" })).toBeChecked();
    expect(within(dialog).getByRole("switch", { name: "Factory Reset" })).not.toBeChecked();
    await user.click(within(dialog).getByRole("switch", { name: "Factory Reset" }));
    expect(within(dialog).getByRole("button", { name: "Recover 3 devices" })).toBeDisabled();
    await user.click(within(dialog).getByRole("switch", { name: "Factory Reset" }));
    await user.click(within(dialog).getByRole("button", { name: "Recover 3 devices" }));
    await waitFor(() => expect(page.callsOf("StartRecover")).toHaveLength(3));
    expect(page.callsOf("StartRecover")[0]).toEqual(["VF-1001", "master", false]);
  });
});
