import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { liveRegionOf } from "@/test/live";
import { aDevice, anOperation, renderPage } from "@/test/page";

const refusal =
  "host key of 192.168.1.42 has changed (recorded SHA256:oldOLDold, presented SHA256:newNEWnew); if the device was reinstalled, forget the old key with: fixdesk --forget-host 192.168.1.42";
const change = { address: "192.168.1.42", recorded: "SHA256:oldOLDold", presented: "SHA256:newNEWnew" };
const explanation = () => screen.findByText("The device's SSH key has changed");
const expectedLine = "This program ran a factory-reset recovery on this device, so a new key is expected.";

function setUp(operation = anOperation()) {
  let connectAnswer: () => Promise<void> = () => Promise.reject(new Error(`Error: ${refusal}`));
  const page = renderPage({
    devices: [aDevice({ connected: false })],
    operation,
    handlers: {
      Connect: () => connectAnswer(),
      HostKeyChange: () => change,
      ForgetHostKey: () => null,
    },
  });
  return { page, succeedNext: () => (connectAnswer = () => Promise.resolve()) };
}

describe("changed host key", () => {
  it("explains it with both fingerprints and forgets nothing on its own", async () => {
    const { page } = setUp();
    await explanation();
    const title = screen.getByText("The device's SSH key has changed");
    expect(title).toHaveAttribute("role", "alert");
    const alert = title.closest('[data-slot="alert"]') as HTMLElement;
    expect(alert).toHaveTextContent("Recorded keySHA256:oldOLDold");
    expect(alert).toHaveTextContent("Presented keySHA256:newNEWnew");
    expect(alert).toHaveTextContent("The device at 192.168.1.42 identifies itself with a different key");
    expect(alert).not.toHaveTextContent(expectedLine);
    expect(page.callsOf("HostKeyChange")).toEqual([["VF-1001"]]);
    expect(page.callsOf("ForgetHostKey")).toEqual([]);
  });

  it("says a new key is expected after this program's factory-reset recovery", async () => {
    setUp(anOperation({ kind: "recover", factoryReset: true, phase: "finished", outcome: "succeeded" }));
    await explanation();
    expect(screen.getByText(expectedLine)).toBeInTheDocument();
  });

  it("forgets the key only after the confirmation, then connects again at once", async () => {
    const user = userEvent.setup();
    const { page, succeedNext } = setUp();
    await explanation();
    await user.click(screen.getByRole("button", { name: "Forget the old key…" }));
    const dialog = screen.getByRole("dialog", { name: "Forget the recorded key?" });
    expect(dialog).toHaveTextContent("SHA256:newNEWnew");
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(page.callsOf("ForgetHostKey")).toEqual([]);
    await waitFor(() => expect(screen.getByRole("button", { name: "Forget the old key…" })).toHaveFocus());

    await user.click(screen.getByRole("button", { name: "Forget the old key…" }));
    const connects = page.callsOf("Connect").length;
    succeedNext();
    page.state.devices = [aDevice({ connected: true })];
    await user.click(screen.getByRole("button", { name: "Forget key and reconnect" }));
    await waitFor(() => expect(page.callsOf("ForgetHostKey")).toEqual([["VF-1001"]]));
    await waitFor(() => expect(page.callsOf("Connect").length).toBe(connects + 1));
    await waitFor(() => expect(screen.queryByText("The device's SSH key has changed")).not.toBeInTheDocument());
  });

  it("stops retrying while the changed key is shown, and tries again once it is forgotten", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
      const { page, succeedNext } = setUp();
      await explanation();
      await act(() => vi.advanceTimersByTimeAsync(30_000));
      expect(page.callsOf("Connect")).toHaveLength(1);
      expect(screen.queryByText(/Retrying every/)).toBeNull();
      succeedNext();
      await user.click(screen.getByRole("button", { name: "Forget the old key…" }));
      await user.click(screen.getByRole("button", { name: "Forget key and reconnect" }));
      await waitFor(() => expect(page.callsOf("Connect")).toHaveLength(2));
    } finally {
      vi.useRealTimers();
    }
  });

  it("does not ask about keys when connecting fails for another reason", async () => {
    const page = renderPage({
      devices: [aDevice({ connected: false })],
      handlers: { Connect: () => Promise.reject(new Error("dial 192.168.1.42:22: connection refused")) },
    });
    // Each new attempt redraws the line: it is not announced again and again.
    expect(liveRegionOf(await screen.findByText(/Last attempt failed/))).toBeNull();
    expect(page.callsOf("HostKeyChange")).toEqual([]);
  });
});
