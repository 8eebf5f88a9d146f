import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { liveRegionOf } from "@/test/live";
import { renderPage } from "@/test/page";

const note = "The device is collecting its logs — this can take up to 5 minutes.";

function setUp(answer: () => Promise<string>) {
  let finish: (() => void) | undefined;
  const page = renderPage({
    handlers: { DownloadDeviceLogs: () => new Promise<void>((resolve) => (finish = resolve)).then(answer) },
  });
  return { page, finish: () => finish?.() };
}

describe("log bundle download", () => {
  it("shows its progress, then where the logs were saved", async () => {
    const user = userEvent.setup();
    const { page, finish } = setUp(() => Promise.resolve("/home/ann/VF-1001-logs.tar.gz"));
    await user.click(await screen.findByRole("button", { name: "Download logs" }));
    // The turning loader does not rename the button.
    expect(screen.getByRole("button", { name: "Preparing logs…" })).toBeDisabled();
    expect(screen.getByText(note)).toBeInTheDocument();
    expect(screen.getByText("Elapsed 0:00")).toBeInTheDocument();
    expect(page.callsOf("DownloadDeviceLogs")).toEqual([["VF-1001"]]);
    finish();
    expect(liveRegionOf(await screen.findByText("Logs saved to /home/ann/VF-1001-logs.tar.gz"))).toHaveAttribute("role", "status");
    expect(screen.queryByText(note)).not.toBeInTheDocument();
    expect(screen.queryByText(/^Elapsed/)).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Download logs" })).toBeEnabled();
  });

  it("shows nothing when the save dialog was cancelled, and a failure without its Error:", async () => {
    const user = userEvent.setup();
    let answer = () => Promise.resolve("");
    const { finish } = setUp(() => answer());
    await user.click(await screen.findByRole("button", { name: "Download logs" }));
    finish();
    await waitFor(() => expect(screen.getByRole("button", { name: "Download logs" })).toBeEnabled());
    expect(screen.queryByText(/Logs saved to/)).not.toBeInTheDocument();
    answer = () => Promise.reject(new Error("Error: the device did not finish collecting its logs within 5m0s"));
    await user.click(screen.getByRole("button", { name: "Download logs" }));
    finish();
    expect(await screen.findByText("the device did not finish collecting its logs within 5m0s")).toBeInTheDocument();
  });
});
