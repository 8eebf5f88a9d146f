import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { HistoryRecord, SupportStatus } from "@/bridge/types";
import { liveRegionOf } from "@/test/live";
import { renderPage } from "@/test/page";

const idle: SupportStatus = { phase: "idle", consent_active: false, session_id: "", expires_at: "", bytes_in: 0, bytes_out: 0 };
const record = (id: string, fields: Partial<HistoryRecord> = {}): HistoryRecord => ({
  session_id: id,
  status: "closed",
  operator_email: "",
  closed_reason: "expired",
  created_at: "",
  bytes_in: 0,
  bytes_out: 0,
  ...fields,
});

async function openSupportTab(handlers: Record<string, (...args: unknown[]) => unknown>) {
  const user = userEvent.setup();
  const page = renderPage({ handlers: { RemoteSupportStatus: () => idle, RemoteSupportHistory: () => [], ...handlers } });
  await user.click(await screen.findByRole("tab", { name: "Remote Support" }));
  return { user, page };
}

describe("remote support view", { timeout: 20_000 }, () => {
  it("shows only the notice on a device without the service", async () => {
    await openSupportTab({
      RemoteSupportStatus: () => Promise.reject(new Error("Error: remote support is not enabled on this device")),
      RemoteSupportHistory: () => [record("rs-1")],
    });
    expect(await screen.findByText("Remote support is not enabled on this device.")).toBeInTheDocument();
    expect(screen.queryByText("Remote Support", { selector: "h2" })).toBeNull();
    expect(screen.queryByRole("table")).toBeNull();
  });

  it("requests with the product name for blank names, then tells sent from queued", async () => {
    let sendStatus = "sent";
    const { user, page } = await openSupportTab({ RequestRemoteSupport: () => ({ session_id: "rs-9", consent_expires_at: "", send_status: sendStatus }) });
    await user.type(await screen.findByLabelText("Your name"), "   ");
    await user.type(screen.getByLabelText(/^Reason/), "  cameras offline  ");
    await user.click(screen.getByText("Device credentials (optional)"));
    await user.type(screen.getByLabelText("Device username"), " admin ");
    await user.type(screen.getByLabelText("Device password"), " secret ");
    await user.click(screen.getByRole("button", { name: "Request Remote Support" }));
    expect(await screen.findByText("Support request sent. A Velorin engineer can now connect.")).toBeInTheDocument();
    expect(page.callsOf("RequestRemoteSupport")).toEqual([["VF-1001", "Fixdesk", "cameras offline", 60, "admin", " secret "]]);
    expect(screen.getByLabelText("Device password")).toHaveValue("");
    expect(screen.getByLabelText("Device username")).toHaveValue(" admin ");

    sendStatus = "";
    await user.click(screen.getByRole("button", { name: "Request Remote Support" }));
    expect(
      await screen.findByText("Support request queued (waiting for cloud connectivity — retry if it stays queued)."),
    ).toBeInTheDocument();
  });

  it("keeps the request disabled until the re-read status shows the access", async () => {
    let answerStatus: (status: SupportStatus) => void = () => {};
    let reads = 0;
    const active = { ...idle, phase: "awaiting", consent_active: true, session_id: "rs-9", expires_at: new Date(Date.now() + 600_000).toISOString() };
    const { user, page } = await openSupportTab({
      RemoteSupportStatus: () => (++reads === 1 ? idle : new Promise((resolve) => (answerStatus = resolve))),
      RequestRemoteSupport: () => ({ session_id: "rs-9", consent_expires_at: "", send_status: "sent" }),
    });
    await user.click(await screen.findByRole("button", { name: "Request Remote Support" }));
    await screen.findByText("Support request sent. A Velorin engineer can now connect.");
    await waitFor(() => expect(reads).toBe(2));
    expect(screen.getByRole("button", { name: "Requesting…" })).toBeDisabled();
    answerStatus(active);
    expect(await screen.findByText("Support access active")).toBeInTheDocument();
    expect(page.callsOf("RequestRemoteSupport")).toHaveLength(1);
  });

  it("counts down active access and marks the current session, listed or not", async () => {
    const status = { ...idle, phase: "awaiting", consent_active: true, session_id: "rs-2", expires_at: new Date(Date.now() + 61_500).toISOString() };
    let history = [record("rs-1", { operator_email: "eng@velorin.example", created_at: "2026-12-15T20:00:00Z" })];
    const { page } = await openSupportTab({ RemoteSupportStatus: () => status, RemoteSupportHistory: () => history });
    expect(await screen.findByText("Support access active")).toBeInTheDocument();
    expect(screen.getByTestId("countdown").textContent).toMatch(/^1m [01]s$/);
    expect(screen.getByText(/^Ends at .* local time \(.+\) — 1 minute left\.$/)).toBeInTheDocument();
    expect(screen.getByText("Session ID: rs-2")).toBeInTheDocument();
    const holding = screen.getByText(/^A session is awaiting engineer and is holding this device:/);
    expect(holding.textContent).toBe("A session is awaiting engineer and is holding this device: rs-2");
    expect(screen.getAllByRole("row")[1]?.textContent).toContain("eng@velorin.example");
    expect(screen.getByRole("button", { name: "Delete this session" })).toBeInTheDocument();

    history = [record("rs-2", { status: "awaiting", closed_reason: "" }), ...history];
    await page.queryClient.invalidateQueries({ queryKey: ["remote-support", "history", "VF-1001"] });
    const current = (await screen.findByRole("button", { name: "Revoke and delete this session" })).closest("tr")!;
    expect(within(current).getByText("awaiting engineer")).toBeInTheDocument();
    expect(within(current).getByRole("button", { name: "Revoke" })).toBeInTheDocument();
    expect(screen.queryByText(/is holding this device/)).toBeNull();
  });

  it.each([
    ["a past session", { ...idle }, "Delete this session", "Delete session"],
    [
      "the current session",
      { ...idle, phase: "active", consent_active: true, session_id: "rs-1", expires_at: new Date(Date.now() + 600_000).toISOString() },
      "Revoke and delete this session",
      "Revoke and delete",
    ],
  ])("asks before deleting %s, and Cancel deletes nothing", async (_, status, trash, confirm) => {
    const { user, page } = await openSupportTab({
      RemoteSupportStatus: () => status,
      RemoteSupportHistory: () => [record("rs-1")],
      DeleteRemoteSupportSession: () => undefined,
    });
    await user.click(await screen.findByRole("button", { name: trash }));
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveTextContent("rs-1");
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(page.callsOf("DeleteRemoteSupportSession")).toEqual([]);
    await waitFor(() => expect(screen.getByRole("button", { name: trash })).toHaveFocus());
    await user.click(screen.getByRole("button", { name: trash }));
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: confirm }));
    expect(await screen.findByText("Support session deleted.")).toBeInTheDocument();
    expect(page.callsOf("DeleteRemoteSupportSession")).toEqual([["VF-1001", "rs-1", "", ""]]);
  });

  it("deletes one row at a time and shows the appliance's refusal", async () => {
    let refuse: (err: Error) => void = () => {};
    const { user, page } = await openSupportTab({
      RemoteSupportHistory: () => [record("rs-1"), record("rs-2")],
      DeleteRemoteSupportSession: () => new Promise((_, reject) => (refuse = reject)),
    });
    const buttons = await screen.findAllByRole("button", { name: "Delete this session" });
    await user.click(buttons[1]!);
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Delete session" }));
    expect(screen.getAllByRole("button", { name: "Delete this session" }).every((b) => b.hasAttribute("disabled"))).toBe(true);
    // The row's button is off while its session goes: the focus waits at the list's heading.
    await waitFor(() => expect(screen.getByRole("heading", { name: "Support sessions" })).toHaveFocus());
    // The turning loader marks the row's button busy without renaming it.
    expect(screen.getAllByRole("button", { name: "Delete this session" })).toEqual(buttons);
    expect(buttons[1]).toHaveAttribute("aria-busy", "true");
    expect(buttons[0]).not.toHaveAttribute("aria-busy");
    expect(page.callsOf("DeleteRemoteSupportSession")).toEqual([["VF-1001", "rs-2", "", ""]]);
    refuse(new Error("Error: no support session rs-2 in the history"));
    const banner = await screen.findByTestId("error-banner");
    expect(banner.textContent).toBe("no support session rs-2 in the history");
    expect(liveRegionOf(banner)).toHaveAttribute("role", "alert");
    await waitFor(() => expect(buttons[0]).toBeEnabled());
  });

  it("behaves as without access when the status cannot be read, and says why beside it", async () => {
    await openSupportTab({
      RemoteSupportStatus: () => Promise.reject(new Error("device connection error: timed out")),
      RemoteSupportHistory: () => Promise.reject(new Error("device returned 500: boom")),
    });
    expect(await screen.findByText("Request remote support")).toBeInTheDocument();
    expect(screen.getByText("Couldn't read the support status: device connection error: timed out")).toBeInTheDocument();
    expect(screen.getByText("No previous sessions.")).toBeInTheDocument();
    expect(await screen.findByText("Couldn't read the session history: device returned 500: boom")).toBeInTheDocument();
  });

  it("hands the focus from the request to the access it granted, and back when access is revoked", async () => {
    const active = { ...idle, phase: "awaiting", consent_active: true, session_id: "rs-9", expires_at: new Date(Date.now() + 600_000).toISOString() };
    let status = idle;
    const { user } = await openSupportTab({
      RemoteSupportStatus: () => status,
      RequestRemoteSupport: () => {
        status = active;
        return { session_id: "rs-9", consent_expires_at: "", send_status: "sent" };
      },
      RevokeRemoteSupport: () => {
        status = idle;
        return undefined;
      },
    });
    (await screen.findByRole("button", { name: "Request Remote Support" })).focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.getByRole("button", { name: "Revoke access now" })).toHaveFocus());
    expect(liveRegionOf(screen.getByText("Support request sent. A Velorin engineer can now connect."))).toHaveAttribute("role", "status");
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.getByRole("button", { name: "Request Remote Support" })).toHaveFocus());
  });
});
