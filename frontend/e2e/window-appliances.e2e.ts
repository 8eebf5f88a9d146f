import { execFileSync } from "node:child_process";
import { rmSync } from "node:fs";
import { setTimeout as delay } from "node:timers/promises";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { applianceUserEnv, lan, lanScript, net, rebootDelayMs, savedState } from "./bed";
import { tempDir } from "./fixdesk";
import { openWindow, type WindowSession } from "./webdriver";

// The real window under Xvfb inside the test bed's PC namespace, against the simulated appliances.
// Appliance 3 is the one rebooted; its timings are put back.
const appliance = "3";

// What the appliances run for live sessions: a terminal's login on a pseudo-terminal, a journal's
// follower (run through sudo, so not under the admin account).
function sessionProcesses(): number {
  const out = execFileSync("ps", ["-eo", "args="]).toString();
  return out.split("\n").filter((line) => line.includes("@pts/") || line.includes("journalctl -f")).length;
}


const dirs: string[] = [];
let saved = "";
const savedQuick = new Map<string, string>();
let win: WindowSession;

describe.skipIf(!net || !lanScript)("the window with simulated appliances", () => {
  beforeAll(async () => {
    saved = savedState(appliance);
    // Long enough for the core's probes, 2 s apart, to see it gone.
    lan("ctl", appliance, JSON.stringify({ reboot_ms: 5000, reboot_delay_ms: rebootDelayMs }));
    const config = tempDir("config");
    dirs.push(config);
    win = await openWindow(applianceUserEnv(config));
  });

  afterAll(async () => {
    await win?.close();
    if (saved) lan("ctl", appliance, saved);
    for (const [i, state] of savedQuick) lan("ctl", i, state);
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  it("lists the appliances, opens one and follows its reboot until it is back", async () => {
    const serial = `SN-000${appliance}`;
    await win.waitForText("SN-0001", 30_000);
    await win.waitForText(serial, 30_000);
    await win.click(`//*[text()='${serial}']`);
    await win.waitForText(`Serial ${serial} · ${net}.2${appliance}`, 10_000);
    await win.waitForText("VFTool version", 10_000);
    await win.click("//button[normalize-space()='Reboot' and not(@disabled)]");
    await win.click("//*[@role='dialog']//button[normalize-space()='Reboot']");
    await win.waitForText("Device rebooted and is back online.", 40_000);
  });

  it("opens the terminal and the live logs in service mode, and a reload of the page ends them", async () => {
    // True in the page before timeoutMs, else a failure naming the script.
    const until = async (script: string, timeoutMs: number) => {
      const deadline = Date.now() + timeoutMs;
      while (!(await win.run<boolean>(script))) {
        if (Date.now() > deadline) throw new Error(`never true in the window: ${script}`);
        await delay(100);
      }
    };
    const keys = (...values: string[]) => [
      ...values.map((value) => ({ type: "keyDown", value })),
      ...values.reverse().map((value) => ({ type: "keyUp", value })),
    ];
    await win.wd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: keys("\uE009", "\uE008", "H") }] });
    await win.wd("POST", `/element/${await win.find("//input[@type='password']")}/value`, { text: "velorin-service" });
    await win.click("//button[normalize-space()='Unlock']");
    await win.click("//button[@role='tab' and normalize-space()='Terminal' and not(@disabled)]");
    await until("return document.querySelector('.xterm-rows')?.textContent.includes('$') ?? false", 20_000);
    const input = await win.find("//textarea[contains(@class, 'xterm-helper-textarea')]");
    await win.wd("POST", `/element/${input}/value`, { text: "uname -a\uE007" });
    await until("return document.querySelector('.xterm-rows')?.textContent.includes('GNU/Linux') ?? false", 10_000);
    // Keys the shell needs reach it: Ctrl+W rubs out the word before the cursor.
    await win.wd("POST", `/element/${input}/value`, { text: "echo abc def" });
    await win.wd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: keys("\uE009", "w") }] });
    await win.wd("POST", `/element/${input}/value`, { text: "xyz\uE007" });
    await until("return document.querySelector('.xterm-rows')?.textContent.includes('abc xyz') ?? false", 10_000);
    // Ctrl+0 and Ctrl+= set the terminal's font, not the page's, and are remembered (the window keeps
    // its storage between runs: start from the reset size).
    await win.wd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: keys("\uE009", "0") }] });
    expect(await win.run("return localStorage.getItem('fixdesk.terminalFontSize')")).toBe("13");
    await win.wd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: keys("\uE009", "=") }] });
    expect(await win.run("return localStorage.getItem('fixdesk.terminalFontSize')")).toBe("14");
    await win.click("//button[@role='tab' and normalize-space()='Logs']");
    await until("return Number(/(\\d+) lines/.exec(document.body.innerText)?.[1] ?? 0) >= 200", 20_000);
    // The journal grows from the bottom of its box: the newest line is in sight in this engine too,
    // and a scroll up stops the following.
    const newestInSight = `const box = document.querySelector('[role=log]');
      const last = [...box.querySelectorAll(':scope > div > div > div')].at(-1).getBoundingClientRect();
      const bottom = box.getBoundingClientRect().bottom;
      return last.bottom <= bottom && last.bottom >= bottom - 40;`;
    await until(newestInSight, 5_000);
    await win.run("document.querySelector('[role=log]').scrollTop = -400");
    await win.waitForText("Newest lines", 5_000);
    expect(sessionProcesses()).toBeGreaterThan(0);
    // The new page has no use for the old page's sessions: the window closes them.
    await win.wd("POST", "/refresh", {});
    await expect.poll(sessionProcesses, { timeout: 15_000 }).toBe(0);
  });

  it("shows in the settings that the admin password comes from the environment", async () => {
    await win.click("//button[@aria-label='Settings']");
    await win.waitForText("Taken from the environment (FIXDESK_ADMIN_PASSWORD), which wins over a password stored here.", 10_000);
    await win.waitForText("Change service-mode password", 1_000);
    await win.click("//*[@role='dialog']//button[normalize-space()='Close']");
  });

  it("reboots two appliances at once from the table and shows how each ended", async () => {
    // Long enough for the core's probes to see each one gone.
    const noticed = JSON.stringify({ reboot_ms: 5000, reboot_delay_ms: rebootDelayMs });
    for (const i of ["1", "2"]) {
      savedQuick.set(i, savedState(i));
      lan("ctl", i, noticed);
    }
    await win.click("//header//a");
    await win.click("//button[normalize-space()='Table']");
    for (const serial of ["SN-0001", "SN-0002"]) await win.click(`//input[@aria-label='Select ${serial}']`);
    await win.click("//*[@role='toolbar']//button[normalize-space()='Reboot']");
    await win.click("//*[@role='dialog']//button[normalize-space()='Reboot 2 devices']");
    await win.waitForText("2 of 2 done", 40_000);
    expect(await win.run<string>("return document.querySelector('#batch-title').closest('section').innerText")).not.toContain(
      "Failed",
    );
  });
});
