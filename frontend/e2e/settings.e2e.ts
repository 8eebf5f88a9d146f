import type { ChildProcess } from "node:child_process";
import { existsSync, readFileSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { expectNoSeriousViolations } from "./axe";
import { lan, lanScript, net } from "./bed";
import { exitOf, openChromium, serve, tempDir } from "./fixdesk";
import { startSecretStore } from "./secret-store";

// A first run against the simulated appliances, inside the test bed's PC namespace: no admin password
// anywhere and no desktop secret store, so the one typed in the page goes to the file fallback. With
// FIXDESK_SCREENSHOTS set to a folder, the first-run notice and the settings dialog are photographed
// into it.
const shots = process.env.FIXDESK_SCREENSHOTS ?? "";

const dirs: string[] = [];
let config: string;
let server: ChildProcess;
let url: URL;
let context: BrowserContext;
let page: Page;

describe.skipIf(!net || !lanScript)("first run and settings with simulated appliances", () => {
  beforeAll(async () => {
    config = tempDir("config");
    dirs.push(config);
    const env = {
      XDG_CONFIG_HOME: config,
      FIXDESK_ADMIN_PASSWORD: "",
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(config, "no-bus")}`,
    };
    ({ server, url } = await serve("e2e-settings", env, dirs));
    ({ context, page } = await openChromium(dirs));
  });

  afterAll(async () => {
    await context?.close();
    server?.kill("SIGTERM");
    if (server) expect(await exitOf(server)).toBe(0);
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  it("asks for the admin password where a device cannot be reached without it, then connects", async () => {
    await page.setViewportSize({ width: 1100, height: 800 });
    await page.goto(url.href);
    await page.getByRole("region", { name: "No admin password is set" }).waitFor({ timeout: 30_000 });
    await page.getByText("SN-0001", { exact: true }).waitFor({ timeout: 30_000 });
    if (shots) await page.screenshot({ path: join(shots, "first-run.png") });
    await page.getByText("SN-0001", { exact: true }).click();
    const notice = page.getByRole("region", { name: "No admin password is set" });
    await notice.getByRole("button", { name: "Set admin password" }).click();
    const dialog = page.getByRole("dialog", { name: "Set the admin password" });
    await dialog.getByLabel("Admin password").fill(lan("admin-password"));
    await dialog.getByLabel("Admin password").press("Enter");
    await notice.waitFor({ state: "detached", timeout: 10_000 });
    await page.getByRole("button", { name: "Recover" }).and(page.locator(":enabled")).waitFor({ timeout: 30_000 });
    const file = join(config, "fixdesk", "admin-password");
    expect(statSync(file).mode & 0o777).toBe(0o600);
  });

  it("shows where the password is kept and changes the account and the service-mode password", async () => {
    await page.getByRole("button", { name: "Settings" }).click();
    const dialog = page.getByRole("dialog", { name: "Settings" });
    await dialog
      .getByText(`Stored in ${join(config, "fixdesk", "admin-password")}, readable only by you.`)
      .waitFor({ timeout: 10_000 });
    for (const scheme of ["light", "dark"] as const) {
      await page.emulateMedia({ colorScheme: scheme });
      await expectNoSeriousViolations(page, `the settings dialog (${scheme})`);
    }
    await page.emulateMedia({ colorScheme: "light" });
    if (shots) await page.screenshot({ path: join(shots, "settings.png") });

    await dialog.getByLabel("Host name").fill("velorin-lab");
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.getByText("Settings saved.").waitFor();
    const saved = JSON.parse(readFileSync(join(config, "fixdesk", "settings.json"), "utf8")) as Record<string, string>;
    expect(saved.defaultHostName).toBe("velorin-lab");
    expect(JSON.stringify(saved)).not.toContain(lan("admin-password"));

    await dialog.getByLabel("Current service-mode password").fill("velorin-service");
    await dialog.getByLabel("New service-mode password").fill("n3w service");
    await dialog.getByLabel("New password again").fill("n3w service");
    await dialog.getByRole("button", { name: "Change service-mode password" }).click();
    await dialog.getByText("Service-mode password changed.").waitFor();
    await page.keyboard.press("Escape");

    // Service mode now opens with the new password only.
    await page.keyboard.press("Control+Shift+H");
    const unlock = page.getByRole("dialog", { name: "Password" });
    await unlock.getByLabel("Password").fill("velorin-service");
    await unlock.getByLabel("Password").press("Enter");
    await unlock.getByText("Incorrect password.").waitFor();
    await unlock.getByLabel("Password").fill("n3w service");
    await unlock.getByLabel("Password").press("Enter");
    await unlock.waitFor({ state: "hidden" });
  });
});

// The same first run where the desktop has a secret store: the password goes there, not to a file,
// and the connection uses it.
describe.skipIf(!net || !lanScript)("first run with the desktop's secret store", () => {
  const made: string[] = [];
  let store: Awaited<ReturnType<typeof startSecretStore>>;
  let storeConfig: string;
  let storeServer: ChildProcess;
  let storeContext: BrowserContext;
  let storePage: Page;

  beforeAll(async () => {
    store = await startSecretStore(made);
    storeConfig = tempDir("config");
    made.push(storeConfig);
    const env = { ...store.env, XDG_CONFIG_HOME: storeConfig, FIXDESK_ADMIN_PASSWORD: "" };
    let storeUrl: URL;
    ({ server: storeServer, url: storeUrl } = await serve("e2e-settings-store", env, made));
    ({ context: storeContext, page: storePage } = await openChromium(made));
    await storePage.goto(storeUrl.href);
  });

  afterAll(async () => {
    await storeContext?.close();
    storeServer?.kill("SIGTERM");
    if (storeServer) expect(await exitOf(storeServer)).toBe(0);
    await store?.stop();
    for (const dir of made) rmSync(dir, { recursive: true, force: true });
  });

  it("keeps the password set in the page in the secret store and connects with it", async () => {
    await storePage.getByText("SN-0003", { exact: true }).click({ timeout: 30_000 });
    const notice = storePage.getByRole("region", { name: "No admin password is set" });
    await notice.getByRole("button", { name: "Set admin password" }).click();
    const dialog = storePage.getByRole("dialog", { name: "Set the admin password" });
    await dialog.getByLabel("Admin password").fill(lan("admin-password"));
    await dialog.getByLabel("Admin password").press("Enter");
    await storePage.getByRole("button", { name: "Recover" }).and(storePage.locator(":enabled")).waitFor({ timeout: 30_000 });
    expect(existsSync(join(storeConfig, "fixdesk", "admin-password"))).toBe(false);
    await storePage.getByRole("button", { name: "Settings" }).click();
    await storePage.getByRole("dialog", { name: "Settings" }).getByText("Stored in the desktop's secret store.").waitFor();
  });
});

