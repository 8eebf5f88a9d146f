import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { renderPage } from "@/test/page";

describe("a change of route", () => {
  it("puts the focus on the new screen's heading, but not when the page first opens", async () => {
    const user = userEvent.setup();
    renderPage();
    const device = await screen.findByRole("heading", { level: 1, name: "Velorin Hub 2" });
    expect(device).not.toHaveFocus();
    await user.click(screen.getByRole("link", { name: "Back to devices" }));
    await waitFor(() => expect(screen.getByRole("heading", { level: 1, name: "Devices" })).toHaveFocus());
    screen.getByRole("button", { name: "Velorin Hub 2, VF-1001" }).focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.getByRole("heading", { level: 1, name: "Velorin Hub 2" })).toHaveFocus());
  });
});
