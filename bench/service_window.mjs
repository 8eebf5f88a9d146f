// The real window (fixdesk --automation under Xvfb) driven through WebKitWebDriver, for the benches
// that need the window rather than a browser: appliance 1's page opened, service mode unlocked and
// its terminal showing a prompt. Run inside `scripts/lan exec` under xvfb-run.

import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";

const freePort = () =>
  new Promise((done, fail) => {
    const probe = createServer();
    probe.once("error", fail);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });

// The window and the terminal's input field (a WebDriver element).
export async function openServiceTerminal(program, adminPassword) {
  const home = mkdtempSync(join(tmpdir(), "fixdesk-bench-"));
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...process.env, GSETTINGS_BACKEND: "memory", XDG_CONFIG_HOME: home, FIXDESK_ADMIN_PASSWORD: adminPassword },
    stdio: "ignore",
  });
  const wd = async (method, path, body) => {
    const res = await fetch(`${base}${path}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
  for (let i = 0; !(await fetch(`${base}/status`).then((r) => r.ok, () => false)); i++) {
    if (i === 200) throw new Error("WebKitWebDriver did not start");
    await delay(50);
  }
  const { sessionId } = await wd("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } } },
  });
  const at = (path) => `/session/${sessionId}${path}`;
  await wd("POST", at("/timeouts"), { implicit: 30_000, script: 30_000 });
  const win = {
    run: (script, args = []) => wd("POST", at("/execute/sync"), { script, args }),
    runAsync: (script, args = []) => wd("POST", at("/execute/async"), { script, args }),
    find: async (xpath) => Object.values(await wd("POST", at("/element"), { using: "xpath", value: xpath }))[0],
    click: async (xpath) => wd("POST", at(`/element/${await win.find(xpath)}/click`), {}),
    type: async (element, text) => wd("POST", at(`/element/${element}/value`), { text }),
    chord: (...values) =>
      wd("POST", at("/actions"), {
        actions: [{ type: "key", id: "keyboard", actions: [...values.map((value) => ({ type: "keyDown", value })), ...values.reverse().map((value) => ({ type: "keyUp", value }))] }],
      }),
    close: async () => {
      await wd("DELETE", `/session/${sessionId}`).catch(() => undefined);
      driver.kill("SIGTERM");
      await new Promise((done) => (driver.exitCode !== null ? done() : driver.once("exit", done)));
      rmSync(home, { recursive: true, force: true });
    },
  };
  try {
    await win.click("//*[text()='SN-0001']");
    await win.find("//button[normalize-space()='Download logs' and not(@disabled)]");
    await win.chord("\uE009", "\uE008", "H");
    await win.type(await win.find("//input[@type='password']"), "velorin-service");
    await win.click("//button[normalize-space()='Unlock']");
    await win.click("//button[@role='tab' and normalize-space()='Terminal' and not(@disabled)]");
    const input = await win.find("//textarea[contains(@class, 'xterm-helper-textarea')]");
    for (let i = 0; !(await win.run("return document.querySelector('.xterm-rows')?.textContent.includes('$') ?? false")); i++) {
      if (i === 300) throw new Error("no prompt in the terminal");
      await delay(100);
    }
    return { win, input };
  } catch (err) {
    await win.close();
    throw err;
  }
}
