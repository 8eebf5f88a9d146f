import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { renderPage, unlockServiceMode } from "@/test/page";
import { base64FromBytes } from "./base64";
import { leaveHint } from "./leave-key";
import { viewKeysHint } from "./view-keys";

async function openTerminal(openTerminal: () => unknown) {
  const user = userEvent.setup();
  const page = renderPage({
    handlers: {
      OpenTerminal: openTerminal,
      ResizeTerminal: () => undefined,
      WriteTerminal: () => undefined,
      CloseTerminal: () => undefined,
    },
  });
  await screen.findByRole("tab", { name: "Overview" });
  await unlockServiceMode(user);
  await user.click(await screen.findByRole("tab", { name: "Terminal" }));
  return { user, page };
}

const shownText = () => screen.getByTestId("terminal").querySelector(".xterm-rows")?.textContent ?? "";

describe("the terminal view", () => {
  it("sizes the device's terminal, draws its output as UTF-8 across chunks and sends typing as UTF-8", async () => {
    const { user, page } = await openTerminal(() => "term-1");
    expect(screen.getByText("Commands run on the live device with the connected user's privileges. Act deliberately.")).toBeInTheDocument();
    await waitFor(() => expect(page.callsOf("ResizeTerminal")).toEqual([["term-1", 80, 24]]));
    const bytes = new TextEncoder().encode("café $ ");
    await page.emitIn("term:data:term-1", base64FromBytes(bytes.subarray(0, 4)));
    await page.emitIn("term:data:term-1", base64FromBytes(bytes.subarray(4)));
    await waitFor(() => expect(shownText()).toContain("café $"));
    expect(document.activeElement).toHaveClass("xterm-helper-textarea");
    await user.keyboard("é");
    await waitFor(() => expect(page.callsOf("WriteTerminal")).toEqual([["term-1", "w6k="]]));
    await user.click(screen.getByRole("tab", { name: "Overview" }));
    expect(page.callsOf("CloseTerminal")).toEqual([["term-1"]]);
  });

  it("opens a new shell after the old one ended, keeping the old output above it", async () => {
    let opened = 0;
    const { user, page } = await openTerminal(() => `term-${++opened}`);
    await waitFor(() => expect(page.callsOf("ResizeTerminal")).toHaveLength(1));
    await page.emitIn("term:data:term-1", base64FromBytes(new TextEncoder().encode("old output")));
    await page.emitIn("term:exit:term-1");
    expect(await screen.findByText("The shell on the device has ended. Open the Terminal tab again for a new one.")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Reconnect" }));
    await waitFor(() => expect(page.callsOf("OpenTerminal")).toHaveLength(2));
    await waitFor(() => expect(page.callsOf("ResizeTerminal").at(-1)?.[0]).toBe("term-2"));
    expect(shownText()).toContain("old output");
    expect(shownText()).toContain("[reconnecting: a new shell on the device]");
    expect(screen.queryByRole("button", { name: "Reconnect" })).not.toBeInTheDocument();
    await user.keyboard("x");
    await waitFor(() => expect(page.callsOf("WriteTerminal").at(-1)).toEqual(["term-2", "eA=="]));
  });

  it("sends what is typed after Reconnect to the new shell, however late its id arrives", async () => {
    let opened = 0;
    let answer: (id: string) => void = () => {};
    const { user, page } = await openTerminal(() =>
      ++opened === 1 ? "term-1" : new Promise<string>((resolve) => (answer = resolve)),
    );
    await waitFor(() => expect(page.callsOf("ResizeTerminal")).toHaveLength(1));
    await page.emitIn("term:exit:term-1");
    await user.click(await screen.findByRole("button", { name: "Reconnect" }));
    await waitFor(() => expect(page.callsOf("OpenTerminal")).toHaveLength(2));
    await user.keyboard("echo");
    answer("term-2");
    const written = () => page.callsOf("WriteTerminal").map(([id, text]) => [id, atob(text as string)]);
    await waitFor(() => expect(written().map(([, text]) => text).join("")).toBe("echo"));
    expect(new Set(written().map(([id]) => id))).toEqual(new Set(["term-2"]));
  });

  it("zooms its font with Ctrl+= and Ctrl+0, remembered, and searches the scroll-back with Ctrl+Shift+F", async () => {
    const { user } = await openTerminal(() => "term-1");
    await waitFor(() => expect(document.activeElement).toHaveClass("xterm-helper-textarea"));
    await user.keyboard("{Control>}={/Control}{Control>}={/Control}");
    expect(localStorage.getItem("fixdesk.terminalFontSize")).toBe("15");
    await user.keyboard("{Control>}0{/Control}");
    expect(localStorage.getItem("fixdesk.terminalFontSize")).toBe("13");
    await user.keyboard("{Control>}{Shift>}F{/Shift}{/Control}");
    const field = await screen.findByRole("searchbox", { name: "Search the scroll-back" });
    expect(field).toHaveFocus();
    await user.type(field, "nothing like it{Enter}");
    expect(await screen.findByText("Not found.")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("search")).not.toBeInTheDocument();
    expect(document.activeElement).toHaveClass("xterm-helper-textarea");
  });

  it("writes the red line when the terminal cannot be opened, and keeps nothing typed for the shell Reconnect opens", async () => {
    let opened = 0;
    let fail: (err: Error) => void = () => {};
    const { user, page } = await openTerminal(() =>
      ++opened === 1 ? new Promise<string>((_, reject) => (fail = reject)) : "term-2",
    );
    await waitFor(() => expect(document.activeElement).toHaveClass("xterm-helper-textarea"));
    await user.keyboard("rm");
    fail(new Error("device is not connected"));
    await waitFor(() => expect(shownText()).toContain("[unable to open terminal — is the device connected?]"));
    await user.keyboard("reboot{Enter}");
    await user.click(screen.getByRole("button", { name: "Reconnect" }));
    await waitFor(() => expect(page.callsOf("ResizeTerminal").at(-1)?.[0]).toBe("term-2"));
    await user.keyboard("x");
    await waitFor(() => expect(page.callsOf("WriteTerminal")).toEqual([["term-2", "eA=="]]));
  });

  it("closes a terminal whose id arrives after the tab was left", async () => {
    let answer: ((id: string) => void) | undefined;
    const { user, page } = await openTerminal(() => new Promise<string>((resolve) => (answer = resolve)));
    await user.click(screen.getByRole("tab", { name: "Overview" }));
    answer?.("term-3");
    await waitFor(() => expect(page.callsOf("CloseTerminal")).toEqual([["term-3"]]));
    expect(page.callsOf("ResizeTerminal")).toEqual([]);
  });

  it("sends what was typed before the session's id arrived, in order, and draws the output that came before it", async () => {
    let answer: (id: string) => void = () => {};
    const { user, page } = await openTerminal(() => new Promise<string>((resolve) => (answer = resolve)));
    await user.keyboard("ls");
    await page.emitIn("term:data:term-1", base64FromBytes(new TextEncoder().encode("motd $ ")));
    await user.keyboard(" -l");
    answer("term-1");
    await waitFor(() => expect(shownText()).toContain("motd $"));
    await waitFor(() => expect(page.callsOf("WriteTerminal").map(([, text]) => atob(text as string)).join("")).toBe("ls -l"));
  });

  it("lets the keyboard leave the widget with the chord its hint names", async () => {
    const { user, page } = await openTerminal(() => "term-1");
    expect(screen.getByText(`${leaveHint} ${viewKeysHint}`)).toBeVisible();
    await waitFor(() => expect(document.activeElement).toHaveClass("xterm-helper-textarea"));
    await user.keyboard("{Control>}{Shift>}X{/Shift}{/Control}");
    expect(document.activeElement).not.toHaveClass("xterm-helper-textarea");
    expect(screen.getByTestId("terminal").contains(document.activeElement)).toBe(false);
    await user.keyboard("a");
    expect(page.callsOf("WriteTerminal")).toEqual([]);
    await user.keyboard("{Enter}b");
    expect(document.activeElement).toHaveClass("xterm-helper-textarea");
    await waitFor(() => expect(page.callsOf("WriteTerminal")).toEqual([["term-1", "Yg=="]]));
  });

  it("says plainly when the shell on the device has ended", async () => {
    const { page } = await openTerminal(() => "term-1");
    await waitFor(() => expect(page.callsOf("ResizeTerminal")).toHaveLength(1));
    await page.emitIn("term:exit:term-1");
    expect(screen.getByText(/^The shell on the device has ended\./)).toHaveAttribute("role", "status");
  });

  it("offers a screen reader mode that keeps a readable copy of the screen, remembered for the next terminal", async () => {
    const { user } = await openTerminal(() => "term-1");
    const mode = screen.getByRole("switch", { name: "Screen reader mode" });
    expect(mode).not.toBeChecked();
    expect(document.querySelector(".xterm-accessibility")).toBeNull();
    await user.click(mode);
    expect(document.querySelector(".xterm-accessibility")).not.toBeNull();
    await user.click(screen.getByRole("tab", { name: "Overview" }));
    await user.click(screen.getByRole("tab", { name: "Terminal" }));
    expect(screen.getByRole("switch", { name: "Screen reader mode" })).toBeChecked();
    expect(document.querySelector(".xterm-accessibility")).not.toBeNull();
  });

  it("takes its colours from the page's theme and follows a change of it", async () => {
    // The stylesheet's own theme variables, without what only the build understands.
    const css = readFileSync(resolve(import.meta.dirname, "../../index.css"), "utf8");
    const style = document.createElement("style");
    style.textContent = [...css.matchAll(/^(?::root|\.dark) \{[^}]*\}/gm)].map((m) => m[0]).join("\n");
    document.head.append(style);
    try {
      const { user } = await openTerminal(() => "term-1");
      const widgetCss = () =>
        [...document.querySelectorAll("style")].filter((s) => s !== style).map((s) => s.textContent).join("");
      // The light theme's own cyan; the dark one leaves the widget its standard palette.
      await waitFor(() => expect(widgetCss()).toContain("#047c99"));
      await user.click(screen.getByRole("radio", { name: "Dark" }));
      await waitFor(() => expect(widgetCss()).not.toContain("#047c99"));
      expect(widgetCss()).toContain("#0b0b0b");
    } finally {
      style.remove();
    }
  });
});
