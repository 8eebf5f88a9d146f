// What the service-mode page benches share: `fixdesk --serve` in the bed's PC namespace, Debian's
// chromium on its page (bench/cdp.mjs), appliance 1's page opened and service mode unlocked. Run
// inside `scripts/lan exec`.

import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openChromium } from "./cdp.mjs";

const adminPassword = "velorin-test-1"; // what scripts/lan gives the appliances
const servicePassword = "velorin-service"; // the shipped default

export function lan(...args) {
  return execFileSync(process.env.FIXDESK_LAN_SCRIPT, args, { encoding: "utf8" });
}

// Finders for page.click and page.waitFor, run in the page.
export const byText = (text) =>
  [...document.querySelectorAll("body *")].find((el) => el.childElementCount === 0 && el.textContent.trim() === text);
export const byRole = ({ role, name }) =>
  [...document.querySelectorAll(role === "button" ? "button" : `[role=${role}]`)].find(
    (el) => el.textContent.trim() === name && !el.disabled,
  );

// The page of appliance 1 in service mode. close() ends the browser and the program.
export async function openServicePage(program, chromiumArgs = []) {
  const home = mkdtempSync(join(tmpdir(), "fixdesk-bench-"));
  const token = "bench-service-page";
  const proc = spawn(program, ["--serve", "--listen", "127.0.0.1:0", "--save-dir", home], {
    env: { ...process.env, XDG_CONFIG_HOME: home, FIXDESK_TOKEN: token, FIXDESK_ADMIN_PASSWORD: adminPassword },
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
  const { browser, page, close } = await openChromium(url, { width: 1100, height: 800 }, chromiumArgs);
  await page.click(byText, "SN-0001");
  await page.waitFor(byRole, { role: "button", name: "Download logs" }, 30_000);
  await page.press("Control+Shift+H");
  await page.click(() => document.querySelector("[role=dialog] input[type=password]"));
  await page.type(servicePassword);
  await page.click(byRole, { role: "button", name: "Unlock" });
  await page.waitFor(() => !document.querySelector("[role=dialog]"), null, 10_000);
  return {
    browser,
    page,
    close: async () => {
      await close();
      proc.kill("SIGTERM");
      await new Promise((done) => (proc.exitCode !== null ? done() : proc.once("exit", done)));
      rmSync(home, { recursive: true, force: true });
    },
  };
}
