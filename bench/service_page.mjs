// What the service-mode page benches share: `fixdesk --serve` in the bed's PC namespace, Debian's
// chromium (playwright-core from frontend/node_modules) on its page, appliance 1's page opened and
// service mode unlocked. Run inside `scripts/lan exec`.

import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";

const require = createRequire(new URL("../frontend/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const adminPassword = "velorin-test-1"; // what scripts/lan gives the appliances
const servicePassword = "velorin-service"; // the shipped default

export function lan(...args) {
  return execFileSync(process.env.FIXDESK_LAN_SCRIPT, args, { encoding: "utf8" });
}

// The page of appliance 1 in service mode. close() ends the browser and the program.
export async function openServicePage(program, chromiumArgs = []) {
  const home = mkdtempSync(join(tmpdir(), "fixdesk-bench-"));
  const token = "bench-service-page";
  const proc = spawn(program, ["--serve", "--listen", "127.0.0.1:0", "--token", token, "--save-dir", home], {
    env: { ...process.env, XDG_CONFIG_HOME: home, FIXDESK_TOKEN: "", FIXDESK_ADMIN_PASSWORD: adminPassword },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const url = await new Promise((resolve, reject) => {
    let seen = "";
    proc.stdout.on("data", (chunk) => {
      seen += chunk;
      const match = /http:\/\/\S+/.exec(seen);
      if (match) resolve(match[0]);
    });
    proc.once("exit", (code) => reject(new Error(`fixdesk --serve ended with ${code}: ${seen}`)));
  });
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", ...chromiumArgs],
  });
  const page = await browser.newPage({ viewport: { width: 1100, height: 800 } });
  await page.goto(url);
  await page.getByText("SN-0001", { exact: true }).click({ timeout: 30_000 });
  await page.getByRole("button", { name: "Download logs", disabled: false }).waitFor({ timeout: 30_000 });
  await page.keyboard.press("Control+Shift+H");
  await page.getByRole("dialog", { name: "Password" }).getByLabel("Password").fill(servicePassword);
  await page.getByRole("button", { name: "Unlock" }).click();
  return {
    browser,
    page,
    close: async () => {
      await browser.close();
      proc.kill("SIGTERM");
      await new Promise((done) => (proc.exitCode !== null ? done() : proc.once("exit", done)));
      rmSync(home, { recursive: true, force: true });
    },
  };
}
