import type { ChildProcess } from "node:child_process";
import { rmSync } from "node:fs";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { expectNoSeriousViolations } from "./axe";
import { applianceUserEnv, lan, lanScript, net, rebootDelayMs, savedState } from "./bed";
import { exitOf, openChromium, serve, tempDir } from "./fixdesk";

// The page against simulated appliances: run inside the test bed's PC namespace (scripts/lan exec),
// which tells the bed through the environment. Appliance 2 is the one changed; it is put back.
const changed = "2";


// The appliance's own state is outside the page: asked until its restart is over.
async function restartOver(): Promise<void> {
  await expect
    .poll(() => (JSON.parse(lan("ctl", changed, "{}")) as { rebooting: boolean }).rebooting, { timeout: 20_000 })
    .toBe(false);
}

// The recover dialog keeps the last choice for the visit: set it rather than toggle it.
async function startRecovery(page: Page, factoryReset: boolean): Promise<void> {
  await page.getByRole("button", { name: "Recover" }).click();
  const reset = page.getByRole("switch", { name: "Factory Reset" });
  if ((await reset.isChecked()) !== factoryReset) await reset.click();
  await page.getByRole("button", { name: "Continue" }).click();
  await page.getByRole("button", { name: "Start recovery" }).click();
}

const dirs: string[] = [];
let saved = "";
let server: ChildProcess;
let url: URL;
let context: BrowserContext;
let page: Page;

describe.skipIf(!net || !lanScript)("the page with simulated appliances", () => {
  beforeAll(async () => {
    saved = savedState(changed);
    const config = tempDir("config");
    dirs.push(config);
    const env = { ...applianceUserEnv(config), FIXDESK_TOKEN: "" };
    ({ server, url } = await serve("e2e-lan-token", env, dirs));
    ({ context, page } = await openChromium(dirs));
  });

  afterAll(async () => {
    await context?.close();
    server?.kill("SIGTERM");
    if (server) expect(await exitOf(server)).toBe(0);
    if (saved) {
      lan("move", changed, `${net}.2${changed}`);
      lan("ctl", changed, saved);
    }
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  it("lists every appliance the scan finds, each online", async () => {
    await page.goto(url.href);
    for (const serial of ["SN-0001", "SN-0002", "SN-0003"]) {
      await page.getByText(serial, { exact: true }).waitFor({ timeout: 30_000 });
    }
    await page.getByRole("button", { name: "Re-scan" }).waitFor({ timeout: 30_000 });
    expect(await page.getByText("Online", { exact: true }).count()).toBeGreaterThanOrEqual(3);
    await expectNoSeriousViolations(page, "the device list");
  });

  it("finds an appliance by a part of its address, sorts the list by serial and shows it as a table", async () => {
    const cards = page.getByRole("listitem");
    const search = page.getByRole("searchbox", { name: "Search devices" });
    await search.fill(`${net}.22`);
    await expect.poll(() => cards.allInnerTexts()).toEqual([expect.stringContaining("SN-0002")]);
    await search.fill("");
    await page.getByRole("combobox", { name: "Sort devices" }).click();
    await page.getByRole("option", { name: "Serial" }).click();
    const serials = async () => (await cards.allInnerTexts()).map((text) => /SN-\d+/.exec(text)?.[0]);
    await expect.poll(serials).toEqual([...(await serials())].sort());
    await page.getByRole("button", { name: "Table" }).click();
    await page.getByRole("table", { name: "Devices" }).getByText("SN-0002", { exact: true }).waitFor();
    await expectNoSeriousViolations(page, "the device table");
    await page.getByRole("button", { name: "Cards" }).click();
  });

  it("adds an appliance by its address, keeping the failure and the text when nothing answers", async () => {
    await page.getByRole("button", { name: "Add by address" }).click();
    const dialog = page.getByRole("dialog", { name: "Connect to a device" });
    const field = dialog.getByLabel("Address");
    await field.fill(`${net}.99`);
    await dialog.getByRole("button", { name: "Connect" }).click();
    await dialog.locator("p.text-destructive").waitFor({ timeout: 20_000 });
    expect(await field.inputValue()).toBe(`${net}.99`);
    await field.fill(` ${net}.23 `);
    await field.press("Enter");
    await dialog.waitFor({ state: "detached", timeout: 20_000 });
    await page.getByText("SN-0003", { exact: true }).waitFor();
  });

  it("opens an appliance, connects and shows its agent's version", async () => {
    await page.getByText("SN-0002", { exact: true }).click();
    await page.getByText(`Serial SN-0002 · ${net}.22`).waitFor();
    await page.getByText("VFTool version").waitFor();
    await expect.poll(() => page.getByText("3", { exact: true }).count(), { timeout: 20_000 }).toBe(1);
    await expectNoSeriousViolations(page, "a device page");
    await page.getByRole("button", { name: "Recover" }).click();
    await page.getByRole("dialog", { name: "Recover device" }).waitFor();
    await expectNoSeriousViolations(page, "the recover dialog");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
  });

  it("after a reset that keeps the address, shows both host keys and forgets the old one only when asked", async () => {
    lan("ctl", changed, JSON.stringify({ return_address: "" }));
    await startRecovery(page, true);
    const alert = page.getByText("The device's SSH key has changed");
    await alert.waitFor({ timeout: 50_000 });
    await page.getByText("This program ran a factory-reset recovery on this device, so a new key is expected.").waitFor();
    await expectNoSeriousViolations(page, "the host-key alert");
    expect(await page.getByText(/^SHA256:/).count()).toBe(2);
    await page.getByRole("button", { name: "Forget the old key…" }).click();
    await page.getByRole("button", { name: "Forget key and reconnect" }).click();
    await alert.waitFor({ state: "detached", timeout: 20_000 });
    await expect.poll(() => page.getByText("3", { exact: true }).count(), { timeout: 20_000 }).toBe(1);
  });

  it("follows a recovery with factory reset to the appliance's new address", async () => {
    const elsewhere = `${net}.150`;
    lan("ctl", changed, JSON.stringify({ return_address: elsewhere, step_ms: 300, settle_ms: 500, reboot_ms: 1500 }));
    await startRecovery(page, true);
    await page.getByText(`Its address changed to ${elsewhere}.`, { exact: false }).waitFor({ timeout: 50_000 });
    await page.getByText("Succeeded", { exact: true }).waitFor();
    await expectNoSeriousViolations(page, "a finished operation");
    await page.getByText(`Serial SN-0002 · ${elsewhere}`).waitFor({ timeout: 10_000 });
  });

  it("stops waiting for a rebooting appliance: the result is unknown", async () => {
    await restartOver();
    lan("ctl", changed, JSON.stringify({ reboot_ms: 6_000, reboot_delay_ms: rebootDelayMs }));
    await page.getByRole("button", { name: "Reboot", exact: true }).click();
    await page.getByRole("dialog", { name: "Reboot device" }).getByRole("button", { name: "Reboot" }).click();
    const stop = page.getByRole("button", { name: "Stop waiting" });
    await stop.waitFor({ timeout: 20_000 });
    await expectNoSeriousViolations(page, "a running operation");
    await stop.click();
    await page.getByText("The result is unknown.").waitFor({ timeout: 10_000 });
    await page.getByText("stopped waiting for the device to come back").waitFor();
    await page.getByText("Unverified", { exact: true }).waitFor();
  });

  it("shows a busy appliance's refusal", async () => {
    await restartOver();
    lan("ctl", changed, JSON.stringify({ health_busy: true }));
    await startRecovery(page, false);
    await page
      .getByText("Could not start: device is busy \u2014 a recovery or health check is already running on it")
      .waitFor({ timeout: 10_000 });
  });
});
