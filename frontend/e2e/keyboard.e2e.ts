import type { ChildProcess } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { applianceUserEnv, lan, lanScript, net, savedState } from "./bed";
import { expectNoSeriousViolations } from "./axe";
import { exitOf, openChromium, serve, tempDir } from "./fixdesk";
import { keyboardRound, quickRecovery, type KeyboardDriver } from "./keyboard-flow";

// The keyboard-only round in chromium against simulated appliances, inside the test bed's PC
// namespace, in the dark theme: axe checks each screen it reaches, and with FIXDESK_SCREENSHOTS set to
// a folder they are photographed into it. Appliance 1 is recovered (its address kept); its timings are
// put back.
const appliance = "1";
const shots = process.env.FIXDESK_SCREENSHOTS ?? "";

const dirs: string[] = [];
let saved = "";
let server: ChildProcess;
let url: URL;
let context: BrowserContext;
let page: Page;

describe.skipIf(!net || !lanScript)("the page by keyboard alone", () => {
  beforeAll(async () => {
    saved = savedState(appliance);
    lan("ctl", appliance, quickRecovery);
    const config = tempDir("config");
    dirs.push(config);
    ({ server, url } = await serve("e2e-keyboard-token", applianceUserEnv(config), dirs));
    ({ context, page } = await openChromium(dirs));
  });

  afterAll(async () => {
    await context?.close();
    server?.kill("SIGTERM");
    if (server) expect(await exitOf(server)).toBe(0);
    if (saved) lan("ctl", appliance, saved);
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  it("goes from the list to a recovery, the live logs and the terminal and out again", async () => {
    await page.emulateMedia({ colorScheme: "dark" });
    await page.goto(url.href);
    const driver: KeyboardDriver = {
      press: (chord) => page.keyboard.press(chord),
      type: (text) => page.keyboard.type(text),
      run: (body) => page.evaluate(`(() => {${body}})()`),
      reached: async (screen) => {
        expect(await page.evaluate(() => document.documentElement.classList.contains("dark"))).toBe(true);
        await expectNoSeriousViolations(page, `${screen} in the dark theme`);
        if (shots) await page.screenshot({ path: join(shots, `dark-${screen}.png`) });
      },
    };
    await keyboardRound(driver, `SN-000${appliance}`);
  }, 180_000);
});
