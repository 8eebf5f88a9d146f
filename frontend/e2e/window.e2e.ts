import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openWindow, type WindowSession } from "./webdriver";

// Runs under Xvfb: the real window, driven through WebKitWebDriver.
let win: WindowSession;

beforeAll(async () => {
  win = await openWindow();
  // The implicit wait lets this find wait for the page to be drawn.
  await win.wd("POST", "/element", { using: "css selector", value: "header" });
});

afterAll(async () => {
  await win?.close();
});

describe("window", () => {
  it("opens as Velorin Fixdesk at 1100 × 800 on the embedded page", async () => {
    const info = execFileSync("xwininfo", ["-name", "Velorin Fixdesk"]).toString();
    expect(info).toMatch(/Width: 1100\b/);
    expect(info).toMatch(/Height: 800\b/);
    expect(await win.wd("GET", "/url")).toBe("app://fixdesk/");
    expect(await win.wd("GET", "/title")).toBe("fd_tmp");
    // Long work that ends while the user looks elsewhere is told on the desktop.
    expect(await win.run("return Notification.permission")).toBe("granted");
  });

  it("shows the page frame", async () => {
    const header = await win.wd<Record<string, string>>("POST", "/element", {
      using: "css selector",
      value: "header",
    });
    const id = Object.values(header)[0];
    expect(await win.wd("GET", `/element/${id}/text`)).toBe("Fixdesk");
    expect(await win.run("return getComputedStyle(document.querySelector('header')).backgroundColor")).toBe(
      "rgb(27, 38, 54)",
    );
    const logo = "document.querySelector('header img[alt=Velorin]')";
    await win.runAsync(`const done = arguments[0]; const img = ${logo}; img.complete ? done() : img.onload = () => done();`);
    expect(await win.run(`const img = ${logo}; return [img.naturalWidth, img.naturalHeight, img.height]`)).toEqual([
      372, 72, 24,
    ]);
  });

  it("answers bridge calls with the result or the error text", async () => {
    const call = (name: string, args: unknown[]) =>
      win.runAsync<string>(
        `const done = arguments[arguments.length - 1];
         window.webkit.messageHandlers.bridge.postMessage(JSON.stringify({ name: arguments[0], args: arguments[1] }))
           .then((r) => done("ok " + r), (e) => done("error " + (e && e.message !== undefined ? e.message : e)));`,
        [name, args],
      );
    expect(await call("CheckPassword", ["not the password"])).toBe("ok false");
    // Empty in an empty network; the appliances in the test bed (where the installed package is tried).
    const listed = await call("ListDevices", []);
    expect(listed).toMatch(/^ok /);
    expect(Array.isArray(JSON.parse(listed.slice("ok ".length)))).toBe(true);
    expect(await call("NoSuchOperation", [])).toBe('error unknown operation "NoSuchOperation"');
  });
});
