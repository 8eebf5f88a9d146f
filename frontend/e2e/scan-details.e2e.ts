import type { ChildProcess } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { lan, lanScript, net, savedState } from "./bed";
import { exitOf, openChromium, serve, tempDir } from "./fixdesk";

// The scan details against simulated appliances, inside the test bed's PC namespace (scripts/lan
// exec): appliance 1 with multicast DNS off, 2 with a silent device API, 3 on another subnet. All
// three are put back. With FIXDESK_SCREENSHOTS set to a folder, the details are photographed into it.
const shots = process.env.FIXDESK_SCREENSHOTS ?? "";
const appliances = ["1", "2", "3"];


const home = (i: string) => `${net}.2${i}`;
// The bed's /24 with its third number one higher: the PC has no route there.
const otherSubnet = (host: string) => {
  const parts = net.split(".");
  return `${parts[0]}.${parts[1]}.${Number(parts[2]) + 1}.${host}`;
};

const dirs: string[] = [];
const saved = new Map<string, string>();
let server: ChildProcess;
let url: URL;
let context: BrowserContext;
let page: Page;

describe.skipIf(!net || !lanScript)("the scan details with simulated appliances", () => {
  beforeAll(async () => {
    for (const i of appliances) saved.set(i, savedState(i));
    lan("ctl", "1", JSON.stringify({ mdns: "off" }));
    lan("ctl", "2", JSON.stringify({ fault: { mode: "silent" } }));
    lan("move", "3", otherSubnet("23"));
    const config = tempDir("config");
    dirs.push(config);
    ({ server, url } = await serve("e2e-scan-details", { XDG_CONFIG_HOME: config, FIXDESK_TOKEN: "" }, dirs));
    ({ context, page } = await openChromium(dirs));
  });

  afterAll(async () => {
    await context?.close();
    server?.kill("SIGTERM");
    if (server) expect(await exitOf(server)).toBe(0);
    for (const [i, state] of saved) {
      lan("move", i, home(i));
      lan("ctl", i, state);
    }
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  it("names each missing or half-missing appliance with its likely cause", async () => {
    await page.setViewportSize({ width: 1100, height: 800 });
    await page.goto(url.href);
    const details = page.getByRole("button", { name: "Nothing missing? Scan details" });
    await details.waitFor({ timeout: 30_000 });
    await details.click();
    const dialog = page.getByRole("dialog", { name: "Scan details" });
    const causes = [
      `Another subnet: the appliance at ${otherSubnet("23")} announced itself by multicast DNS`,
      `Device API not answering: the appliance at ${home("2")} announced itself by multicast DNS`,
      `Multicast blocked: 1 appliance answered the sweep but not multicast DNS (SN-0001 at ${home("1")})`,
    ];
    for (const cause of causes) await dialog.getByText(cause).waitFor({ timeout: 10_000 });
    await expect.poll(() => dialog.getByText(`${net}.0/24 on eth0: 253 of 253 addresses probed`).count()).toBe(1);
    if (shots) await page.screenshot({ path: join(shots, "scan-details.png") });
  });
});
