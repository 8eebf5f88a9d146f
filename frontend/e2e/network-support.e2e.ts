import { execFileSync, type ChildProcess } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { expectNoSeriousViolations } from "./axe";
import { applianceUserEnv, lan, lanScript, net, prefix, savedState } from "./bed";
import { exitOf, openChromium, serve, tempDir } from "./fixdesk";

// The network and remote-support views against simulated appliances: run inside the test bed's PC
// namespace (scripts/lan exec). Appliance 3 is readdressed, joins Wi-Fi and grants support;
// appliance 1 has its remote support switched off. Both are put back.
// Where to write the README's pictures, when asked for.
const shots = process.env.FIXDESK_SCREENSHOTS ?? "";
const changed = "3";
const withoutSupport = "1";
const home = `${net}.2${changed}`;
const serial = `SN-000${changed}`;


interface Received {
  service: string;
  path: string;
  body: string | null;
}

// The request bodies the appliance's services received, oldest first.
function received(i: string): Received[] {
  const url = "http://127.0.0.1:12299/received";
  const out = execFileSync("ip", ["netns", "exec", `${prefix}a${i}`, "curl", "-sS", "--noproxy", "*", url], { encoding: "utf8" });
  return JSON.parse(out) as Received[];
}

function lastBody(i: string, path: string): Record<string, unknown> {
  const got = received(i).filter((r) => r.path === path);
  return JSON.parse(got.at(-1)?.body ?? "null") as Record<string, unknown>;
}

async function shoot(page: Page, name: string): Promise<void> {
  if (shots) await page.screenshot({ path: join(shots, name), fullPage: true });
}

async function openDevice(page: Page, serialNumber: string): Promise<void> {
  await page.getByRole("link", { name: "Velorin" }).click();
  await page.getByText(serialNumber, { exact: true }).click({ timeout: 30_000 });
  await page.getByRole("tab", { name: "Network" }).and(page.locator(":enabled")).waitFor({ timeout: 30_000 });
}

// A session from before, which stays when the new one is deleted.
const earlier = {
  session_id: "rs-0090",
  status: "closed",
  operator_email: "m.keller@velorin.example",
  closed_reason: "expired",
  created_at: "2026-12-14T09:12:00Z",
};

const dirs: string[] = [];
const saved = new Map<string, string>();
let server: ChildProcess;
let url: URL;
let context: BrowserContext;
let page: Page;

describe.skipIf(!net || !lanScript || !prefix)("network and remote support with simulated appliances", () => {
  beforeAll(async () => {
    for (const i of [changed, withoutSupport]) saved.set(i, savedState(i));
    lan("ctl", changed, JSON.stringify({ received: [], rs_history: [earlier], rs_engineer: "", wifi_joined: "" }));
    const config = tempDir("config");
    dirs.push(config);
    const env = { ...applianceUserEnv(config), FIXDESK_TOKEN: "" };
    ({ server, url } = await serve("e2e-net-token", env, dirs));
    ({ context, page } = await openChromium(dirs));
    await page.setViewportSize({ width: 1200, height: 900 });
    await page.goto(url.href);
  });

  afterAll(async () => {
    await context?.close();
    server?.kill("SIGTERM");
    if (server) expect(await exitOf(server)).toBe(0);
    if (saved.has(changed)) lan("move", changed, home);
    for (const [i, state] of saved) lan("ctl", i, state);
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  it("sets a static address and follows the device to it, then back to its old one by DHCP", async () => {
    await openDevice(page, serial);
    await page.getByRole("tab", { name: "Network" }).click();
    await page.getByText(`Currently DHCP · ${home} / 255.255.255.0`).waitFor();
    await expectNoSeriousViolations(page, "the network view");
    await page.getByLabel("Static IP").click();
    const moved = `${net}.160`;
    await page.getByLabel("IP address").fill(moved);
    await page.getByRole("button", { name: "Apply network settings" }).click();
    await page.getByText(`different address (${moved})`, { exact: false }).waitFor();
    await page.getByRole("button", { name: "Apply & rediscover" }).click();

    await page.getByText(`${serial} found again at ${moved} after the network change of eth0.`).waitFor({ timeout: 40_000 });
    await page.getByText(`Serial ${serial} · ${moved}`).waitFor();
    expect(lastBody(changed, "/network/ethernet/connect")).toEqual({
      code: "eth0",
      type: "eth",
      dhcp: false,
      ip: moved,
      mask: "255.255.255.0",
      gateway: "",
      dns: ["1.1.1.1", "8.8.8.8"],
      primary: true,
    });

    // Back home: the bed's DHCP hands out the old address.
    lan("ctl", changed, JSON.stringify({ netcfg_dhcp_address: home }));
    const networkTab = page.getByRole("tab", { name: "Network" }).and(page.locator(":enabled"));
    await networkTab.click({ timeout: 30_000 });
    await page.getByText(`Currently static · ${moved} / 255.255.255.0`).waitFor();
    await page.getByLabel("DHCP (automatic)").click();
    await page.getByRole("button", { name: "Apply network settings" }).click();
    await page.getByText("assigned by DHCP", { exact: false }).waitFor();
    await page.getByRole("button", { name: "Apply & rediscover" }).click();
    await page.getByText(`${serial} found again at ${home} after the network change of eth0.`).waitFor({ timeout: 40_000 });
    await page.getByText(`Serial ${serial} · ${home}`).waitFor();
  });

  it("scans Wi-Fi and joins a secured network after a wrong password", async () => {
    const networkTab = page.getByRole("tab", { name: "Network" }).and(page.locator(":enabled"));
    await networkTab.click({ timeout: 30_000 });
    await page.getByText("not connected", { exact: true }).waitFor();
    await page.getByRole("button", { name: "Scan networks" }).click();
    const rows = page.getByRole("row");
    await rows.first().waitFor();
    // One row per name, strongest first; the level-0 network counts as strongest and has no bars.
    expect(await rows.evaluateAll((r) => r.map((row) => (row as HTMLTableRowElement).cells[0]?.textContent))).toEqual([
      "Lab",
      "Velorin-Office",
      "Guest",
      "Warehouse Wi-Fi ✓",
    ]);
    expect(await rows.nth(0).getByRole("img", { name: /bars$/ }).getAttribute("title")).toBe("signal unknown");
    expect(await rows.nth(1).getByRole("img", { name: /bars$/ }).getAttribute("aria-label")).toBe("4 of 4 bars");

    const name = "Warehouse Wi-Fi ✓";
    const right = `p@ss 'quoted' "x"`;
    for (const [password, outcome] of [
      ["p@ss 'quoted' \"y\"", `Couldn't connect to "${name}": authentication failed: wrong password`],
      [right, `Connected wlan0 to "${name}".`],
    ] as const) {
      await rows.filter({ hasText: name }).getByRole("button", { name: "Connect" }).click();
      await page.getByLabel("Password").fill(password);
      await page.getByLabel("Password").press("Enter");
      await page.getByText(outcome, { exact: true }).waitFor({ timeout: 20_000 });
      expect((lastBody(changed, "/network/wifi/connect").point as Record<string, unknown>).password).toBe(password);
    }
    await page.getByText(`connected: ${name}`).waitFor();
    await shoot(page, "network-settings.png");

    await page.getByRole("button", { name: "Disconnect" }).first().click();
    await page.getByText("Disconnected wlan0.", { exact: true }).waitFor();
    await page.getByText("not connected", { exact: true }).waitFor();
  });

  it("sends hostile text unchanged, counts down, revokes and deletes a session", async () => {
    await openDevice(page, serial);
    await page.getByRole("tab", { name: "Remote Support" }).click();
    const typed = {
      name: `  O'Brien "ops" $(touch /tmp/owned) \`id\`\nline two\t\\ ;|&  `,
      reason: `it's "broken" $(reboot) \`rm -rf /\`\r\nsecond line ✓ 日本`,
      username: ` admin'; $(id) "x" `,
      password: ` p'w"d $(echo hi) \\n \``,
    };
    const field = (label: string) => page.getByLabel(label, { exact: true });
    await field("Your name").waitFor();
    await expectNoSeriousViolations(page, "remote support");
    await field("Your name").fill(typed.name);
    await page.getByLabel(/^Reason/).fill(typed.reason);
    await page.getByRole("combobox").click();
    await page.getByRole("listbox").waitFor();
    await page.getByRole("option", { name: "15 minutes" }).click();
    await page.getByText("Device credentials (optional)").click();
    await field("Device username").fill(typed.username);
    await field("Device password").fill(typed.password);
    // A single-line field holds no line breaks: what it holds is what must arrive.
    const held = {
      name: await field("Your name").inputValue(),
      reason: await page.getByLabel(/^Reason/).inputValue(),
      username: await field("Device username").inputValue(),
    };
    expect(held.name).toContain(`$(touch /tmp/owned)`);

    await page.getByRole("button", { name: "Request Remote Support" }).click();
    await page.getByText("the device username or password is wrong", { exact: true }).waitFor({ timeout: 20_000 });
    expect(lastBody(changed, "/remote-support/request")).toEqual({
      duration_minutes: 15,
      password: typed.password,
      reason: held.reason.trim(),
      username: held.username.trim(),
    });

    await field("Device username").fill("");
    await field("Device password").fill("");
    await page.getByRole("button", { name: "Request Remote Support" }).click();
    await page.getByText("Support request sent. A Velorin engineer can now connect.").waitFor({ timeout: 20_000 });
    expect(lastBody(changed, "/remote-support/request")).toEqual({
      duration_minutes: 15,
      password: "",
      reason: held.reason.trim(),
      username: held.name.trim(),
    });

    const countdown = page.getByTestId("countdown");
    await countdown.waitFor();
    const first = await countdown.textContent();
    expect(first).toMatch(/^1[45]m \d+s$/);
    await expect.poll(() => countdown.textContent(), { timeout: 5000 }).not.toBe(first);
    await page.getByText(/^Ends at .+ local time \(.+\) — 1[45] minutes left\.$/).waitFor();
    lan("ctl", changed, JSON.stringify({ rs_engineer: "engineer@velorin.example" }));
    await page.getByText("An engineer is connected to this appliance.").waitFor({ timeout: 10_000 });
    await expectNoSeriousViolations(page, "remote support with access granted");
    await shoot(page, "remote-support.png");

    await page.getByRole("button", { name: "Revoke access now" }).click();
    await page.getByText("Remote support access revoked.").waitFor({ timeout: 20_000 });
    await page.getByRole("button", { name: "Request Remote Support" }).waitFor();
    await page.getByRole("cell", { name: "revoked" }).waitFor({ timeout: 10_000 });
    await page.getByRole("row").filter({ hasText: "revoked" }).getByRole("button", { name: "Delete this session" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Delete session" }).click();
    await page.getByText("Support session deleted.").waitFor({ timeout: 20_000 });
    await expect.poll(() => page.getByRole("cell", { name: "revoked" }).count(), { timeout: 10_000 }).toBe(0);
    await page.getByRole("cell", { name: earlier.operator_email }).waitFor();
    const left = (JSON.parse(lan("ctl", changed, "{}")) as { rs_history: { session_id: string }[] }).rs_history;
    expect(left.map((r) => r.session_id)).toEqual([earlier.session_id]);
  });

  it("shows the notice on a device whose remote support is off", async () => {
    lan("ctl", withoutSupport, JSON.stringify({ rs_enabled: false }));
    await openDevice(page, `SN-000${withoutSupport}`);
    await page.getByRole("tab", { name: "Remote Support" }).click();
    await page.getByText("Remote support is not enabled on this device.").waitFor({ timeout: 20_000 });
    expect(await page.getByRole("button", { name: "Request Remote Support" }).count()).toBe(0);
  });
});
