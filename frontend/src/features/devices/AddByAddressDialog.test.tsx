import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { liveRegionOf } from "@/test/live";
import { aDevice } from "@/test/records";
import { renderScreen } from "./test-screen";

interface Pending {
  resolve: (value: unknown) => void;
  reject: (err: Error) => void;
}

// ConnectManual calls that answer when the test says so.
function heldCalls() {
  const held: Pending[] = [];
  const connect = () => new Promise((resolve, reject) => held.push({ resolve, reject }));
  return { held, connect };
}

const field = () => screen.getByLabelText("Address");
const connectButton = () => screen.getByRole("button", { name: /^Connect/ });

async function openDialog(user: ReturnType<typeof userEvent.setup>) {
  await user.click(await screen.findByRole("button", { name: "Add by address" }));
  await screen.findByRole("dialog", { name: "Connect to a device" });
}

describe("add by address", () => {
  it("shows its texts, and keeps Connect disabled and Enter idle while the field holds only blanks", async () => {
    const user = userEvent.setup();
    const { callsOf } = renderScreen({ ListDevices: () => [] });
    await openDialog(user);
    expect(
      screen.getByText("Enter the IP address or hostname of a Velorin device that automatic discovery missed."),
    ).toBeInTheDocument();
    expect(field()).toHaveAttribute("placeholder", "192.168.1.42");
    expect(field()).toHaveAttribute("autocomplete", "off");
    expect(connectButton()).toBeDisabled();
    await user.type(field(), "   {Enter}");
    expect(connectButton()).toBeDisabled();
    expect(callsOf("ConnectManual")).toHaveLength(0);
  });

  it("passes the address without its blanks, reads the list, and closes only when that read has finished", async () => {
    const user = userEvent.setup();
    let finishRead: (devices: unknown) => void = () => {};
    let reads = 0;
    const { callsOf } = renderScreen({
      ListDevices: () => (++reads === 1 ? [] : new Promise((done) => (finishRead = done))),
      ConnectManual: () => aDevice(),
    });
    await openDialog(user);
    await user.type(field(), "  vf-hub.local  ");
    await user.click(connectButton());
    expect(callsOf("ConnectManual").map((c) => c.args)).toEqual([["vf-hub.local"]]);
    await waitFor(() => expect(reads).toBe(2));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(connectButton()).toHaveTextContent("Connecting…");
    expect(connectButton()).toBeDisabled();

    act(() => finishRead([aDevice()]));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.getByText("Velorin Hub 2")).toBeInTheDocument();
    await openDialog(user);
    expect(field()).toHaveValue("");
  });

  it("keeps the dialog, the text and the core's message unchanged after a failure, across reopening", async () => {
    const user = userEvent.setup();
    const message = "Error: no Velorin device answers at 10.0.0.99";
    const { held, connect } = heldCalls();
    renderScreen({ ListDevices: () => [], ConnectManual: connect });
    await openDialog(user);
    await user.type(field(), "10.0.0.99{Enter}");
    await waitFor(() => expect(held).toHaveLength(1));
    await act(async () => held[0]?.reject(new Error(message)));
    const line = await screen.findByText(message);
    expect(line).toHaveClass("text-destructive");
    expect(liveRegionOf(line)).toHaveAttribute("role", "alert");
    expect(field()).toBeInvalid();
    expect(field()).toHaveAccessibleDescription(message);
    expect(connectButton()).toHaveTextContent(/^Connect$/);
    expect(connectButton()).toBeEnabled();

    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(screen.getByRole("button", { name: "Add by address" })).toHaveFocus());
    await openDialog(user);
    expect(field()).toHaveValue("10.0.0.99");
    expect(screen.getByText(message)).toBeInTheDocument();

    // A new attempt clears the line while it runs.
    await user.click(connectButton());
    expect(screen.queryByText(message)).toBeNull();
  });

  it("lets Enter submit again while a call is running", async () => {
    const user = userEvent.setup();
    const { connect } = heldCalls();
    const { callsOf } = renderScreen({ ListDevices: () => [], ConnectManual: connect });
    await openDialog(user);
    await user.type(field(), "10.0.0.5{Enter}");
    await waitFor(() => expect(connectButton()).toHaveTextContent("Connecting…"));
    await user.type(field(), "{Enter}");
    expect(callsOf("ConnectManual")).toHaveLength(2);
  });

  it.each([
    ["the newest attempt answers first", [1, 0]],
    ["the older attempt answers first", [0, 1]],
  ])("takes only the newest attempt's answer, and runs until every call is answered: %s", async (_, order) => {
    const user = userEvent.setup();
    const { held, connect } = heldCalls();
    renderScreen({ ListDevices: () => [], ConnectManual: connect });
    await openDialog(user);
    await user.type(field(), "10.0.0.99{Enter}");
    await user.clear(field());
    await user.type(field(), "10.0.0.5{Enter}");
    await waitFor(() => expect(held).toHaveLength(2));
    const answer = (i: number) => act(async () => (i === 0 ? held[0]?.reject(new Error("no device answers at 10.0.0.99")) : held[1]?.resolve(aDevice())));
    await answer(order[0]!);
    if (order[0] === 0) expect(connectButton()).toHaveTextContent("Connecting…");
    await answer(order[1]!);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await openDialog(user);
    expect(field()).toHaveValue("");
    expect(screen.queryByText(/no device answers/)).toBeNull();
    expect(connectButton()).toHaveTextContent(/^Connect$/);
  });
});
