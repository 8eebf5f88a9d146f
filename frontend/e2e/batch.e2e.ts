import type { ChildProcess } from "node:child_process";
import { readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { expectNoSeriousViolations } from "./axe";
import { applianceUserEnv, lan, lanScript, net, savedState } from "./bed";
import { exitOf, openChromium, serve, tempDir } from "./fixdesk";

// Several appliances at once from the device table, inside the test bed's PC namespace: a recovery
// with factory reset of all three, appliance 2 made to fail at a step and retried, appliance 3 coming
// back at a new address; before it, the log bundles of two. Every appliance is put back. With
// FIXDESK_SCREENSHOTS set to a folder, the batch panel is photographed into it.
const shots = process.env.FIXDESK_SCREENSHOTS ?? "";
const appliances = ["1", "2", "3"];
const quick = { step_ms: 300, settle_ms: 500, reboot_ms: 1500 };
const elsewhere = `${net}.153`;

const dirs: string[] = [];
const saved = new Map<string, string>();
let saves: string;
let server: ChildProcess;
let url: URL;
let context: BrowserContext;
let page: Page;

async function select(serials: string[]): Promise<void> {
  for (const serial of serials) await page.getByRole("checkbox", { name: `Select ${serial}` }).check();
}

describe.skipIf(!net || !lanScript)("batches with simulated appliances", () => {
  beforeAll(async () => {
    for (const i of appliances) {
      saved.set(i, savedState(i));
      lan("ctl", i, JSON.stringify(quick));
    }
    lan("ctl", "2", JSON.stringify({ fail_step: "install" }));
    lan("ctl", "3", JSON.stringify({ return_address: elsewhere }));
    const config = tempDir("config");
    dirs.push(config);
    ({ server, url } = await serve("e2e-batch", { ...applianceUserEnv(config), FIXDESK_TOKEN: "" }, dirs));
    saves = dirs.at(-1) ?? "";
    ({ context, page } = await openChromium(dirs));
  });

  afterAll(async () => {
    await context?.close();
    server?.kill("SIGTERM");
    if (server) expect(await exitOf(server)).toBe(0);
    for (const [i, state] of saved) {
      lan("move", i, `${net}.2${i}`);
      lan("ctl", i, state);
    }
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  // First: a factory reset gives an appliance a new host key, which the user must accept.
  it("saves the log bundles of two appliances in the save folder, one file each", async () => {
    await page.setViewportSize({ width: 1100, height: 900 });
    await page.goto(url.href);
    for (const i of appliances) await page.getByText(`SN-000${i}`, { exact: true }).waitFor({ timeout: 30_000 });
    await page.getByRole("button", { name: "Table" }).click();
    await select(["SN-0001", "SN-0002"]);
    await page.getByRole("toolbar", { name: "Selected devices" }).getByRole("button", { name: "Download logs" }).click();
    await page.getByRole("dialog", { name: "Download the logs of 2 devices?" }).getByRole("button", { name: "Choose a folder and download" }).click();
    const panel = page.getByRole("region", { name: "Batch: Log bundles" });
    await panel.getByText("2 of 2 done").waitFor({ timeout: 60_000 });
    expect(await panel.getByText("Succeeded").count()).toBe(2);
    expect(readdirSync(saves)).toHaveLength(2);
    await panel.getByRole("button", { name: "Dismiss" }).click();
  });

  it("recovers three at once with factory reset; the failed one is retried, the moved one followed", async () => {
    await select(["SN-0001", "SN-0002", "SN-0003"]);
    await page.getByRole("toolbar", { name: "Selected devices" }).getByRole("button", { name: "Recover…" }).click();
    const dialog = page.getByRole("dialog", { name: "Recover 3 devices?" });
    await dialog.getByRole("switch", { name: "Factory Reset" }).click();
    await dialog.getByLabel("Deletes all user data on 3 devices. Type 3 to confirm.").fill("3");
    await expectNoSeriousViolations(page, "the batch confirmation");
    await dialog.getByRole("button", { name: "Recover 3 devices" }).click();

    const panel = page.getByRole("region", { name: "Batch: Recovery — master + factory reset" });
    const row = (serial: string) => panel.getByRole("row").filter({ hasText: serial });
    await row("SN-0002").getByText("Failed").waitFor({ timeout: 60_000 });
    await row("SN-0001").getByText("Succeeded").waitFor({ timeout: 60_000 });
    await row("SN-0003").getByText(elsewhere).waitFor({ timeout: 60_000 });
    await panel.getByText("3 of 3 done, 1 failed").waitFor({ timeout: 60_000 });
    expect(await row("SN-0002").innerText()).toContain("install");
    await expectNoSeriousViolations(page, "the batch panel");
    if (shots) await page.screenshot({ path: join(shots, "batch.png"), fullPage: true });

    lan("ctl", "2", JSON.stringify({ fail_step: "" }));
    await panel.getByRole("button", { name: "Retry failed" }).click();
    await row("SN-0002").getByText("Succeeded").waitFor({ timeout: 60_000 });
    await panel.getByText("3 of 3 done").waitFor();
    await panel.getByRole("button", { name: "Dismiss" }).click();
    await panel.waitFor({ state: "detached" });
  });
});
