import type { ChildProcess } from "node:child_process";
import { rmSync } from "node:fs";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { applianceUserEnv, lan, lanScript, net, rebootDelayMs, savedState } from "./bed";
import { exitOf, openChromium, serve, tempDir } from "./fixdesk";

// A desktop notification when long work ends while the page is not in front, inside the test bed's
// PC namespace: appliance 1 takes 32 s to restart. The page is told it is not in front, and the
// browser's notifications are recorded rather than shown (headless chromium shows none).
const appliance = "1";

const dirs: string[] = [];
let saved = "";
let server: ChildProcess;
let url: URL;
let context: BrowserContext;
let page: Page;

describe.skipIf(!net || !lanScript)("notifications with a simulated appliance", () => {
  beforeAll(async () => {
    saved = savedState(appliance);
    lan("ctl", appliance, JSON.stringify({ reboot_ms: 32_000, reboot_delay_ms: rebootDelayMs }));
    const config = tempDir("config");
    dirs.push(config);
    ({ server, url } = await serve("e2e-notifications", { ...applianceUserEnv(config), FIXDESK_TOKEN: "" }, dirs));
    ({ context, page } = await openChromium(dirs));
    await page.addInitScript(() => {
      const shown: { title: string; body: string }[] = [];
      Object.assign(window, { __shown: shown });
      class Recorded {
        static permission = "granted";
        static requestPermission = () => Promise.resolve("granted");
        constructor(title: string, options?: { body?: string }) {
          shown.push({ title, body: options?.body ?? "" });
        }
      }
      Object.defineProperty(window, "Notification", { value: Recorded });
      document.hasFocus = () => false;
    });
  });

  afterAll(async () => {
    await context?.close();
    server?.kill("SIGTERM");
    if (server) expect(await exitOf(server)).toBe(0);
    if (saved) lan("ctl", appliance, saved);
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  it("says which appliance ended a reboot of 30 s or more, and how", async () => {
    await page.goto(url.href);
    await page.getByText(`SN-000${appliance}`, { exact: true }).click();
    await page.getByRole("button", { name: "Reboot", exact: true }).and(page.locator(":enabled")).click({ timeout: 30_000 });
    await page.getByRole("dialog", { name: "Reboot device" }).getByRole("button", { name: "Reboot" }).click();
    // Longer than the program waits for a device's return (120 s), so that a failure shows the page's
    // own words: a refusal, or a wait that ended otherwise.
    await page
      .getByText("Device rebooted and is back online.")
      .waitFor({ timeout: 130_000 })
      .catch(async (err: Error) => {
        throw new Error(`${err.message}\nThe page shows:\n${await page.locator("main").innerText()}`);
      });
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { __shown: unknown[] }).__shown))
      .toEqual([{ title: `SN-000${appliance}: Reboot — Succeeded`, body: "" }]);
  }, 180_000);
});
